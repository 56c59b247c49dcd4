<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu_HU">
<context>
    <name>NotificationCenter</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="45"/>
        <source>&lt;not found&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="120"/>
        <source>Page blocked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="121"/>
        <source>URL filtered by administrator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="122"/>
        <source>untrusted URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="132"/>
        <source>Permanent protection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="133"/>
        <source>Permanent protection enabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="133"/>
        <source>Permanent protection disabled!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="140"/>
        <source>Safe browsing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="141"/>
        <source>Safe browsing enabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="141"/>
        <source>Safe browsing disabled!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="161"/>
        <source>Malware detected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="163"/>
        <source>Attention: this item is related to critical component. Please,repair it manually</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="164"/>
        <source>Operation blocked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="166"/>
        <source>Suspicious detected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="167"/>
        <source>Suspicious found in </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="186"/>
        <source> found in </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="190"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="221"/>
        <source> detected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="191"/>
        <source>Location: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="197"/>
        <source>The process &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; has been compromised. A reboot is needed to remove this threat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="199"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="200"/>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="222"/>
        <source>Location:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="224"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="225"/>
        <source>Neutralize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="224"/>
        <source>Exclude</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="361"/>
        <source>A connection to the internet has been established via VPN (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="389"/>
        <source>It was not possible to establish a connection with the VPN.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
