<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>About</name>
    <message>
        <location filename="../qml/windows/About.qml" line="11"/>
        <source>About %1</source>
        <translation>Over %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="38"/>
        <source>Version: %1</source>
        <translation>Versie: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="44"/>
        <source>Build version: %1</source>
        <translation>Buildversie: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="61"/>
        <source>This program is protected by copyright law. Unauthorised reproduction or distribution of this program, or any part of it, is punishable by law.</source>
        <translation>Dit programma is auteursrechtelijk beschermd. Onbevoegde verveelvoudiging of verspreiding van dit programma, of een deel ervan, is strafbaar.</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="73"/>
        <source>Close</source>
        <translation>Sluiten</translation>
    </message>
</context>
<context>
    <name>Advanced</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Scan compressed files</source>
        <translation>Gecomprimeerde bestanden scannen</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Detect a virus</source>
        <translation>Virussen detecteren</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect Spyware</source>
        <translation>Spyware detecteren</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect hacking tools</source>
        <translation>Hackingtools detecteren</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect suspects</source>
        <translation>Verdachte items detecteren</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect unwanted programs (PUP)</source>
        <translation>Ongewenste programma&apos;s detecteren (PUP)</translation>
    </message>
</context>
<context>
    <name>AntivirusTab</name>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="54"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="196"/>
        <source>Exclusions</source>
        <translation>Uitsluitingen</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="55"/>
        <source>Exclude multiple extensions simultaneously by separating them with &apos;/&apos;</source>
        <translation>Sluit meerdere extensies tegelijk uit door ze te scheiden met &apos;/&apos;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="56"/>
        <source>Write here extensions to exclude</source>
        <translation>Typ hier de uit te sluiten extensies</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="57"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="198"/>
        <source>ADD</source>
        <translation>TOEVOEGEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="87"/>
        <source>Pernament protection</source>
        <translation>Permanente bescherming</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="96"/>
        <source>Activate permanent protection</source>
        <translation>Permanente bescherming activeren</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="107"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="168"/>
        <source>Scan compressed files</source>
        <translation>Gecomprimeerde bestanden scannen</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="114"/>
        <source>Ask before neutralizing a virus</source>
        <translation>Vragen voordat een virus wordt geneutraliseerd</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="121"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="175"/>
        <source>Detect unwanted programs</source>
        <translation>Ongewenste programma&apos;s detecteren</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="133"/>
        <source>Block the execution until have cloud results, a maximum of: </source>
        <translation>Uitvoering blokkeren tot de cloudresultaten er zijn, maximaal: </translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="160"/>
        <source>SCANNER UNDER DEMAND</source>
        <translation>SCAN OP AANVRAAG</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="180"/>
        <source>EXCLUSIONS</source>
        <translation>UITSLUITINGEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="186"/>
        <source>Files and folders</source>
        <translation>Bestanden en mappen</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="197"/>
        <source>Select files and folders to be excluded</source>
        <translation>Selecteer de uit te sluiten bestanden en mappen</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="212"/>
        <source>Extensions</source>
        <translation>Extensies</translation>
    </message>
</context>
<context>
    <name>Community</name>
    <message>
        <location filename="../qml/windows/Community.qml" line="45"/>
        <source>PROTECT YOUR FAMILY</source>
        <translation>BESCHERM UW GEZIN</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="51"/>
        <source>Let them know about %1 %2.</source>
        <translation>Vertel ze over %1 %2.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="92"/>
        <source>MORE INFO</source>
        <translation>MEER INFO</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="100"/>
        <source>FOLLOW US ON</source>
        <translation>VOLG ONS OP</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="108"/>
        <source>Twitter, Facebook, or the official blog of %1 %2.</source>
        <translation>Twitter, Facebook of de officiële blog van %1 %2.</translation>
    </message>
</context>
<context>
    <name>Exclusions</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="12"/>
        <source>Files and folders</source>
        <translation>Bestanden en mappen</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="22"/>
        <source>Exclusions</source>
        <translation>Uitsluitingen</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="23"/>
        <source>Select files and folders to be excluded</source>
        <translation>Selecteer de uit te sluiten bestanden en mappen</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="29"/>
        <source>Extensions</source>
        <translation>Extensies</translation>
    </message>
</context>
<context>
    <name>General</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="16"/>
        <source>Activated</source>
        <translation>Geactiveerd</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="26"/>
        <source>Name</source>
        <translation>Naam</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="45"/>
        <source>Periodicity</source>
        <translation>Frequentie</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Daily</source>
        <translation>Dagelijks</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Weekly</source>
        <translation>Wekelijks</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="54"/>
        <source>Monthly</source>
        <translation>Maandelijks</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="92"/>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>Critical areas</source>
        <translation>Kritieke gebieden</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>My entire PC</source>
        <translation>Mijn hele pc</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="101"/>
        <source>Other elements</source>
        <translation>Andere items</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="117"/>
        <source>Choose elements to analyze</source>
        <translation>Kies de te analyseren items</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="118"/>
        <source>Select files and folders to be scanned</source>
        <translation>Selecteer de te scannen bestanden en mappen</translation>
    </message>
</context>
<context>
    <name>GeneralTab</name>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="12"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="41"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="106"/>
        <source>Searching...</source>
        <translation>Zoeken...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="23"/>
        <source>Not updated yet</source>
        <translation>Nog niet bijgewerkt</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="42"/>
        <source>Detecting...</source>
        <translation>Detecteren...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="43"/>
        <source>Updating...</source>
        <translation>Bijwerken...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="78"/>
        <source>AUTO-UPDATES</source>
        <translation>AUTOMATISCHE UPDATES</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="87"/>
        <source>LAST UPDATED</source>
        <translation>LAATST BIJGEWERKT</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="104"/>
        <source>UPDATE NOW</source>
        <translation>NU BIJWERKEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="134"/>
        <source>PROXY CONFIGURATION</source>
        <translation>PROXYCONFIGURATIE</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="143"/>
        <source>Your computer &lt;b&gt;is correctly connected to the internet.&lt;/b&gt;</source>
        <translation>Uw computer &lt;b&gt;is correct verbonden met internet.&lt;/b&gt;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="144"/>
        <source>Your computer &lt;b&gt;doesn&apos;t seem to have an Internet connection&lt;/b&gt; at the moment.</source>
        <translation>Uw computer &lt;b&gt;lijkt momenteel geen internetverbinding te hebben&lt;/b&gt;.</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="154"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="161"/>
        <source>CHANGE PROXY SETTINGS ...</source>
        <translation>PROXYINSTELLINGEN WIJZIGEN ...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="181"/>
        <source>LANGUAGE</source>
        <translation>TAAL</translation>
    </message>
</context>
<context>
    <name>GlobalData</name>
    <message>
        <location filename="../js/GlobalData.js" line="13"/>
        <source>Mac</source>
        <translation>Mac</translation>
    </message>
    <message>
        <location filename="../js/GlobalData.js" line="14"/>
        <source>Linux</source>
        <translation>Linux</translation>
    </message>
</context>
<context>
    <name>HXConfirmDialog</name>
    <message>
        <location filename="../qml/windows/HXConfirmDialog.qml" line="9"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXConfirmDialog.qml" line="10"/>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
</context>
<context>
    <name>HXCountriesComboBox</name>
    <message>
        <location filename="../qml/components/HXCountriesComboBox.qml" line="18"/>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
</context>
<context>
    <name>HXFileDialog</name>
    <message>
        <location filename="../qml/components/HXFileDialog.qml" line="112"/>
        <source>CANCEL</source>
        <translation>ANNULEREN</translation>
    </message>
</context>
<context>
    <name>HXInfoDialog</name>
    <message>
        <location filename="../qml/windows/HXInfoDialog.qml" line="29"/>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>HXQurantineTableView</name>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="83"/>
        <source>ACTION</source>
        <translation>ACTIE</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="130"/>
        <source>LOCATION</source>
        <translation>LOCATIE</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="151"/>
        <source>DATE</source>
        <translation>DATUM</translation>
    </message>
</context>
<context>
    <name>HXSafeNavigationTile</name>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="41"/>
        <source>SAFE BROWSING</source>
        <translation>VEILIG SURFEN</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>ACTIVATED</source>
        <translation>GEACTIVEERD</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>NOT ACTIVATED</source>
        <translation>NIET GEACTIVEERD</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="63"/>
        <source>Malware and fraud</source>
        <translation>Malware en fraude</translation>
    </message>
</context>
<context>
    <name>HXScanTile</name>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="70"/>
        <source>SCAN</source>
        <translation>SCANNEN</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="77"/>
        <source>MY %1 NOW</source>
        <translation>MIJN %1 NU</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="115"/>
        <source>CRITICAL
AREAS</source>
        <translation>KRITIEKE
GEBIEDEN</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="116"/>
        <source>Fast and
accurate.
It only takes
a few minutes</source>
        <translation>Snel en
nauwkeurig.
Duurt maar
enkele minuten</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="129"/>
        <source>IN
DEPTH</source>
        <translation>GRON-
DIG</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="130"/>
        <source>Search
everywhere.
It could last
several hours.</source>
        <translation>Zoekt
overal.
Kan enkele
uren duren.</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="143"/>
        <source>MADE
FOR YOU</source>
        <translation>OP
MAAT</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="144"/>
        <source>Select
yourself what
places you would
like to scan</source>
        <translation>Kies zelf
welke
locaties u
wilt scannen</translation>
    </message>
</context>
<context>
    <name>HXStatisticsTileCorporate</name>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="15"/>
        <source>Error were detected in the protection</source>
        <translation>Er zijn fouten in de bescherming gevonden</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="26"/>
        <source>The antivirus and advanced protection settings
 are managed by the administrator</source>
        <translation>De instellingen voor antivirus en geavanceerde bescherming
 worden beheerd door de beheerder</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="27"/>
        <source>The advanced protection settings are managed
 by the administrator</source>
        <translation>De geavanceerde beschermingsinstellingen worden beheerd
 door de beheerder</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Error</source>
        <translation>Fout</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="67"/>
        <source>Scanned files</source>
        <translation>Gescande bestanden</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="69"/>
        <source>Detected threats</source>
        <translation>Gedetecteerde bedreigingen</translation>
    </message>
</context>
<context>
    <name>HXStatisticsTileRetail</name>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="35"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="53"/>
        <source>PROTECTED</source>
        <translation>BESCHERMD</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="53"/>
        <source>NOT PROTECTED</source>
        <translation>NIET BESCHERMD</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="60"/>
        <source>Scanned files</source>
        <translation>Gescande bestanden</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="62"/>
        <source>Detected threats</source>
        <translation>Gedetecteerde bedreigingen</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="65"/>
        <source>Quarantined files</source>
        <translation>Bestanden in quarantaine</translation>
    </message>
</context>
<context>
    <name>HXSwitchButton</name>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="69"/>
        <source>OFF</source>
        <translation>UIT</translation>
    </message>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="70"/>
        <source>ON</source>
        <translation>AAN</translation>
    </message>
</context>
<context>
    <name>HXUpdateTile</name>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="68"/>
        <source>LAST UPDATE</source>
        <translation>LAATSTE UPDATE</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="76"/>
        <source>Not updated yet</source>
        <translation>Nog niet bijgewerkt</translation>
    </message>
</context>
<context>
    <name>HXVpnAlert</name>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="10"/>
        <source>You need to enter your credentials to continue using the vpn.</source>
        <translation>U moet uw inloggegevens invoeren om de VPN te blijven gebruiken.</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="71"/>
        <source>ERROR CONNECTING THE VPN</source>
        <translation>FOUT BIJ VERBINDEN MET DE VPN</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="97"/>
        <source>AUTHENTICATE</source>
        <translation>AUTHENTICEREN</translation>
    </message>
</context>
<context>
    <name>HXVpnTile</name>
    <message>
        <location filename="../qml/components/tiles/HXVpnTile.qml" line="43"/>
        <source>VPN</source>
        <translation>VPN</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXVpnTile.qml" line="56"/>
        <source>CONNECTED</source>
        <translation>VERBONDEN</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXVpnTile.qml" line="56"/>
        <source>DISCONNECTED</source>
        <translation>VERBROKEN</translation>
    </message>
</context>
<context>
    <name>NotificationCenter</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="46"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;niet gevonden&gt;</translation>
    </message>
</context>
<context>
    <name>ProxyDialog</name>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="15"/>
        <source>Change Proxy Settings</source>
        <translation>Proxyinstellingen wijzigen</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="19"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="20"/>
        <source>CANCEL</source>
        <translation>ANNULEREN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="51"/>
        <source>Enable proxy</source>
        <translation>Proxy inschakelen</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="57"/>
        <source>Use the following proxy settings:</source>
        <translation>De volgende proxyinstellingen gebruiken:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="69"/>
        <source>Proxy:</source>
        <translation>Proxy:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="82"/>
        <source>Port:</source>
        <translation>Poort:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="99"/>
        <source>User Name:</source>
        <translation>Gebruikersnaam:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="109"/>
        <source>Proxy User</source>
        <translation>Proxygebruiker</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="114"/>
        <source>Password:</source>
        <translation>Wachtwoord:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="125"/>
        <source>Proxy Password</source>
        <translation>Proxywachtwoord</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="114"/>
        <source>Page blocked</source>
        <translation>Pagina geblokkeerd</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="115"/>
        <source>URL filtered by administrator</source>
        <translation>URL gefilterd door de beheerder</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="116"/>
        <source>untrusted URL</source>
        <translation>niet-vertrouwde URL</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="126"/>
        <source>Permanent protection</source>
        <translation>Permanente bescherming</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection enabled.</source>
        <translation>Permanente bescherming ingeschakeld.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection disabled!</source>
        <translation>Permanente bescherming uitgeschakeld!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="134"/>
        <source>Safe browsing</source>
        <translation>Veilig surfen</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing enabled.</source>
        <translation>Veilig surfen ingeschakeld.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing disabled!</source>
        <translation>Veilig surfen uitgeschakeld!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="155"/>
        <source>Malware detected</source>
        <translation>Malware gedetecteerd</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="157"/>
        <source>Attention: this item is related to critical component. Please,repair it manually</source>
        <translation>Let op: dit item hoort bij een kritiek onderdeel. Herstel het handmatig</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="158"/>
        <source>Operation blocked</source>
        <translation>Bewerking geblokkeerd</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="160"/>
        <source>Suspicious detected</source>
        <translation>Verdacht item gedetecteerd</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="161"/>
        <source>Suspicious found in </source>
        <translation>Verdacht item gevonden in </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="180"/>
        <source> found in </source>
        <translation> gevonden in </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="184"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="215"/>
        <source> detected</source>
        <translation> gedetecteerd</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="185"/>
        <source>Location: %1</source>
        <translation>Locatie: %1</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="191"/>
        <source>The process &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; has been compromised. A reboot is needed to remove this threat.</source>
        <translation>Het proces &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; is gecompromitteerd. Een herstart is nodig om deze bedreiging te verwijderen.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="193"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="194"/>
        <source>Close</source>
        <translation>Sluiten</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="216"/>
        <source>Location:</source>
        <translation>Locatie:</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="219"/>
        <source>Neutralize</source>
        <translation>Neutraliseren</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <source>Exclude</source>
        <translation>Uitsluiten</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="355"/>
        <source>A connection to the internet has been established via VPN (%1).</source>
        <translation>Er is via VPN (%1) verbinding met internet gemaakt.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="383"/>
        <source>It was not possible to establish a connection with the VPN.</source>
        <translation>Er kon geen verbinding met de VPN worden gemaakt.</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Unknown</source>
        <translation>Onbekend</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Not classified</source>
        <translation>Niet geclassificeerd</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Suspicious</source>
        <translation>Verdacht</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Goodware</source>
        <translation>Betrouwbare software</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="99"/>
        <source>Damaged</source>
        <translation>Beschadigd</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="99"/>
        <source>Malware</source>
        <translation>Malware</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="100"/>
        <source>PUP</source>
        <translation>PUP</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="30"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="42"/>
        <source>You need to restart computer</source>
        <translation>U moet de computer opnieuw opstarten</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="31"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="43"/>
        <source>Restart</source>
        <translation>Opnieuw opstarten</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="32"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="44"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="54"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="84"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="94"/>
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="41"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="61"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="75"/>
        <source>The service is not working properly</source>
        <translation>De service werkt niet goed</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="51"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="81"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="91"/>
        <source>Your computer is not protected</source>
        <translation>Uw computer is niet beschermd</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="52"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="92"/>
        <source>Enable the permanent protection</source>
        <translation>Schakel de permanente bescherming in</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="53"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="93"/>
        <source>Enable now</source>
        <translation>Nu inschakelen</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="62"/>
        <source>Do you want to disable the protection with errors?</source>
        <translation>Wilt u de bescherming met fouten uitschakelen?</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="63"/>
        <source>Ignore</source>
        <translation>Negeren</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="64"/>
        <source>Disable now</source>
        <translation>Nu uitschakelen</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="70"/>
        <source>The kernel module cannot be loaded</source>
        <translation>De kernelmodule kan niet worden geladen</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="82"/>
        <source>Load the kernel module to enable the permanent protection</source>
        <translation>Laad de kernelmodule om de permanente bescherming in te schakelen</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="83"/>
        <source>Load now</source>
        <translation>Nu laden</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="103"/>
        <source>%1 needs access to the disk in order to protect the computer.</source>
        <translation>%1 heeft toegang tot de schijf nodig om de computer te beschermen.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="105"/>
        <source>Please open the hard disk access preferences and assign full disk access permissions to the &quot;Halvex&quot; app.</source>
        <translation>Open de voorkeuren voor schijftoegang en geef de app &quot;Halvex&quot; volledige schijftoegang.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="108"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="125"/>
        <source>Open hard disk access preferences...</source>
        <translation>Voorkeuren voor schijftoegang openen...</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="118"/>
        <source>%1 needs access to the disk to protect the computer.</source>
        <translation>%1 heeft schijftoegang nodig om de computer te beschermen.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="121"/>
        <source>Please open the hard disk access preferences and grant full disk access to the &quot;%1&quot; application.</source>
        <translation>Open de voorkeuren voor schijftoegang en geef de toepassing &quot;%1&quot; volledige schijftoegang.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="126"/>
        <source>Help on this problem</source>
        <translation>Hulp bij dit probleem</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="134"/>
        <source>Your computer is unprotected.</source>
        <translation>Uw computer is onbeschermd.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="136"/>
        <source>A required system extension has been blocked. To resolve the problem, open the Security Preferences panel and allow the &quot;%1&quot; application.</source>
        <translation>Een vereiste systeemextensie is geblokkeerd. Open het paneel Beveiligingsvoorkeuren en sta de toepassing &quot;%1&quot; toe om het probleem op te lossen.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="140"/>
        <source>Open Security Preferences panel</source>
        <translation>Paneel Beveiligingsvoorkeuren openen</translation>
    </message>
</context>
<context>
    <name>Quarantine</name>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="22"/>
        <source>Quarantine - %1</source>
        <translation>Quarantaine - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="122"/>
        <source>YES, CONTINUE</source>
        <translation>JA, DOORGAAN</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="123"/>
        <source>NO</source>
        <translation>NEE</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="168"/>
        <source>Search</source>
        <translation>Zoeken</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="196"/>
        <source>%1 files moved to quarantine</source>
        <translation>%1 bestanden in quarantaine geplaatst</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="199"/>
        <source>Virus quarantined:  </source>
        <translation>Virus in quarantaine:  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="213"/>
        <source>%1 files recovered and excluded from analysis</source>
        <translation>%1 bestanden hersteld en uitgesloten van analyse</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="216"/>
        <source>File recovered:  </source>
        <translation>Bestand hersteld:  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="241"/>
        <source>RECOVER FILES</source>
        <translation>BESTANDEN HERSTELLEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="244"/>
        <source>%1 RECOMMENDS NOT TO RECOVER THIS FILE</source>
        <translation>%1 RAADT AF DIT BESTAND TE HERSTELLEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="245"/>
        <source>It could be harmful for your computer.</source>
        <translation>Het kan schadelijk zijn voor uw computer.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="246"/>
        <source>Do you want to ignore the advice and continue?</source>
        <translation>Wilt u het advies negeren en doorgaan?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="254"/>
        <source>DELETE FILES</source>
        <translation>BESTANDEN VERWIJDEREN</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="257"/>
        <source>THIS ACTION CANNOT BE UNDONE</source>
        <translation>DEZE ACTIE KAN NIET ONGEDAAN WORDEN GEMAAKT</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="258"/>
        <source>The files will be deleted and it won&apos;t be possible to retrieve them.</source>
        <translation>De bestanden worden verwijderd en kunnen niet worden teruggehaald.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="259"/>
        <source>Do you want to continue?</source>
        <translation>Wilt u doorgaan?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="267"/>
        <source>RETURN FILES TO QUARANTINE</source>
        <translation>BESTANDEN TERUG IN QUARANTAINE</translation>
    </message>
</context>
<context>
    <name>QuarantineModel</name>
    <message>
        <location filename="../src/models/QuarantineModel.cpp" line="65"/>
        <source>Suspicious</source>
        <translation>Verdacht</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <location filename="../qml/windows/Report.qml" line="22"/>
        <source>Report by %1</source>
        <translation>Rapport van %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="140"/>
        <source>Search</source>
        <translation>Zoeken</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="162"/>
        <source>No available printers</source>
        <translation>Geen printers beschikbaar</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>24h</source>
        <translation>24 uur</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>Week</source>
        <translation>Week</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>Month</source>
        <translation>Maand</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>All</source>
        <translation>Alles</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="225"/>
        <source>ISSUE</source>
        <translation>PROBLEEM</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="240"/>
        <source>DETAILS</source>
        <translation>DETAILS</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="277"/>
        <source>RESULT</source>
        <translation>RESULTAAT</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="288"/>
        <source>DATE</source>
        <translation>DATUM</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="33"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;niet gevonden&gt;</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="46"/>
        <source>Operation disinfected</source>
        <translation>Bewerking: gedesinfecteerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="48"/>
        <source>Operation deleted</source>
        <translation>Bewerking: verwijderd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="50"/>
        <source>Operation quarantined</source>
        <translation>Bewerking: in quarantaine</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="52"/>
        <source>Operation restored</source>
        <translation>Bewerking: hersteld</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="54"/>
        <source>Operation blocked</source>
        <translation>Bewerking geblokkeerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="56"/>
        <source>Operation allowed</source>
        <translation>Bewerking toegestaan</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="156"/>
        <source>URL filtered</source>
        <translation>URL gefilterd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="157"/>
        <source>Filtered</source>
        <translation>Gefilterd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="159"/>
        <source>Malicious URL detected</source>
        <translation>Schadelijke URL gedetecteerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="160"/>
        <source>Malware</source>
        <translation>Malware</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="162"/>
        <source>Phish&amp;Fraud URL detected</source>
        <translation>Phishing- of fraude-URL gedetecteerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="163"/>
        <source>Phish&amp;Fraud</source>
        <translation>Phishing en fraude</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="167"/>
        <source>Page blocked</source>
        <translation>Pagina geblokkeerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="177"/>
        <source>Suspicious found in </source>
        <translation>Verdacht item gevonden in </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="179"/>
        <source> found in </source>
        <translation> gevonden in </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="182"/>
        <source> detected</source>
        <translation> gedetecteerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="184"/>
        <source>None (OS item)</source>
        <translation>Geen (systeemitem)</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="188"/>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="194"/>
        <source>Scanning: Critical areas</source>
        <translation>Scannen: Kritieke gebieden</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="197"/>
        <source>Full scan</source>
        <translation>Volledige scan</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="201"/>
        <source>Rescanning quarantine</source>
        <translation>Quarantaine opnieuw scannen</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="202"/>
        <source>Scanning: </source>
        <translation>Scannen: </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="210"/>
        <source>Started</source>
        <translation>Gestart</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="212"/>
        <source>Finished</source>
        <translation>Voltooid</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="214"/>
        <source>Canceled</source>
        <translation>Geannuleerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="218"/>
        <source>Synchronization</source>
        <translation>Synchronisatie</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="221"/>
        <source>Synchronized</source>
        <translation>Gesynchroniseerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="223"/>
        <source>Your protection has synchronized with the cloud against the latest threats</source>
        <translation>Uw bescherming is met de cloud gesynchroniseerd tegen de nieuwste bedreigingen</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="227"/>
        <source>Not synchronized</source>
        <translation>Niet gesynchroniseerd</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="229"/>
        <source>Your protection has not been synchronized with the cloud against the latest threats</source>
        <translation>Uw bescherming is niet met de cloud gesynchroniseerd tegen de nieuwste bedreigingen</translation>
    </message>
</context>
<context>
    <name>ReportPrinter</name>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="30"/>
        <source>All Time Report</source>
        <translation>Rapport over alle tijd</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="32"/>
        <source>Monthly Report</source>
        <translation>Maandrapport</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="34"/>
        <source>Weekly Report</source>
        <translation>Weekrapport</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="36"/>
        <source>Daily Report</source>
        <translation>Dagrapport</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="93"/>
        <source>Scan #</source>
        <translation>Scan nr.</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="97"/>
        <source>EVENT</source>
        <translation>GEBEURTENIS</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="98"/>
        <source>DETAILS</source>
        <translation>DETAILS</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="99"/>
        <source>RESULT</source>
        <translation>RESULTAAT</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="100"/>
        <source>DATE</source>
        <translation>DATUM</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="114"/>
        <source>HTML document (*.html)</source>
        <translation>HTML-document (*.html)</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="115"/>
        <source>Save report</source>
        <translation>Rapport opslaan</translation>
    </message>
</context>
<context>
    <name>SafeNavigationTab</name>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="18"/>
        <source>SAFE BROWSING</source>
        <translation>VEILIG SURFEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="27"/>
        <source>Activate safe browsing</source>
        <translation>Veilig surfen activeren</translation>
    </message>
</context>
<context>
    <name>ScanWindow</name>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="27"/>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <location filename="../qml/windows/ScanWindow.qml" line="102"/>
        <source>STARTING SCAN...</source>
        <translation>SCAN WORDT GESTART...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="36"/>
        <source>Scan of %1</source>
        <translation>Scan van %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="46"/>
        <source>CRITICAL
AREAS</source>
        <translation>KRITIEKE
GEBIEDEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="51"/>
        <source>IN
DEPTH</source>
        <translation>GRON-
DIG</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="54"/>
        <source>MADE
FOR YOU</source>
        <translation>OP
MAAT</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <source>CANNOT START SCAN</source>
        <translation>SCAN KAN NIET WORDEN GESTART</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="92"/>
        <source>SCANNING...</source>
        <translation>SCANNEN...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="94"/>
        <source>SCANNING PAUSED</source>
        <translation>SCAN GEPAUZEERD</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="96"/>
        <source>SCAN COMPLETED</source>
        <translation>SCAN VOLTOOID</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="98"/>
        <source>SCANNING CANCELED</source>
        <translation>SCAN GEANNULEERD</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="100"/>
        <source>SCAN INTERRUPTED</source>
        <translation>SCAN ONDERBROKEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="179"/>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="180"/>
        <source>No</source>
        <translation>Nee</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="187"/>
        <source>Are you sure you want to stop the scan?</source>
        <translation>Weet u zeker dat u de scan wilt stoppen?</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="324"/>
        <source>ALL</source>
        <translation>ALLES</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="330"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="354"/>
        <source>THREATS</source>
        <translation>BEDREIGINGEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="361"/>
        <source>DETECTED</source>
        <translation>GEDETECTEERD</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="371"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VOLLEDIG RAPPORT BEKIJKEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="412"/>
        <source>Turn off my %1 when all scans finished</source>
        <translation>Mijn %1 uitschakelen als alle scans klaar zijn</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="41"/>
        <source>NO FILE ANALYSED</source>
        <translation>GEEN BESTAND GEANALYSEERD</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="42"/>
        <source>1 FILE ANALYSED</source>
        <translation>1 BESTAND GEANALYSEERD</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="43"/>
        <source>%1 FILES ANALYSED</source>
        <translation>%1 BESTANDEN GEANALYSEERD</translation>
    </message>
</context>
<context>
    <name>ScheduledScan</name>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Sunday</source>
        <translation>Zondag</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Monday</source>
        <translation>Maandag</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Tuesday</source>
        <translation>Dinsdag</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Wednesday</source>
        <translation>Woensdag</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Thursday</source>
        <translation>Donderdag</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Friday</source>
        <translation>Vrijdag</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Saturday</source>
        <translation>Zaterdag</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="42"/>
        <source>Scheduled Scanner - %1</source>
        <translation>Geplande scan - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="60"/>
        <source>ADD</source>
        <translation>TOEVOEGEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="130"/>
        <source>General</source>
        <translation>Algemeen</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="136"/>
        <source>Exclusions</source>
        <translation>Uitsluitingen</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="142"/>
        <source>Advanced</source>
        <translation>Geavanceerd</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="157"/>
        <source>ACCEPT</source>
        <translation>ACCEPTEREN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="164"/>
        <source>CANCEL</source>
        <translation>ANNULEREN</translation>
    </message>
</context>
<context>
    <name>ShutdownDialog</name>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="11"/>
        <source>Computer Shutdown</source>
        <translation>Computer afsluiten</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="14"/>
        <source>Turn off now</source>
        <translation>Nu uitschakelen</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="15"/>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="62"/>
        <source>The computer will shutdown in </source>
        <translation>De computer wordt afgesloten over </translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="79"/>
        <source>second(s)</source>
        <translation>seconde(n)</translation>
    </message>
</context>
<context>
    <name>VPNTab</name>
    <message>
        <location filename="../qml/screens/settings/VPNTab.qml" line="20"/>
        <source>VPN</source>
        <translation>VPN</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/VPNTab.qml" line="29"/>
        <source>Enable VPN after restarting my %1</source>
        <translation>VPN inschakelen na het herstarten van mijn %1</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/VPNTab.qml" line="38"/>
        <source>SELECT THE COUNTRY</source>
        <translation>SELECTEER HET LAND</translation>
    </message>
</context>
<context>
    <name>ZaZodizoz</name>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="46"/>
        <source>Generic error.</source>
        <translation>Algemene fout.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="62"/>
        <source>ENTER YOUR PASSWORD</source>
        <translation>VOER UW WACHTWOORD IN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="73"/>
        <source>The email address is already associated with an account. Please, enter your password.</source>
        <translation>Het e-mailadres is al aan een account gekoppeld. Voer uw wachtwoord in.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="108"/>
        <source>CONNECTING</source>
        <translation>VERBINDEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="115"/>
        <source>Please wait while %1 connects.</source>
        <translation>Even geduld, %1 maakt verbinding.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="134"/>
        <source>ERROR!</source>
        <translation>FOUT!</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="145"/>
        <source>The login could not be completed: %1</source>
        <translation>Het inloggen kon niet worden voltooid: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="152"/>
        <source>HELP FOR THIS PROBLEM</source>
        <translation>HULP BIJ DIT PROBLEEM</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>BACK</source>
        <translation>TERUG</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>CONTINUE</source>
        <translation>DOORGAAN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="180"/>
        <source>CLOSE</source>
        <translation>SLUITEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="189"/>
        <source>Problems with your account?</source>
        <translation>Problemen met uw account?</translation>
    </message>
</context>
<context>
    <name>first_start</name>
    <message>
        <location filename="../qml/screens/first_start.qml" line="33"/>
        <source>STARTING FOR THE FIRST TIME AFTER INSTALLATION</source>
        <translation>EERSTE START NA INSTALLATIE</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="44"/>
        <source>%1 has just been installed and needs some time to check that everything is working properly and your computer is secure.</source>
        <translation>%1 is zojuist geïnstalleerd en heeft even tijd nodig om te controleren of alles goed werkt en uw computer veilig is.</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="63"/>
        <source>This may take a few minutes and will only occur once.</source>
        <translation>Dit kan enkele minuten duren en gebeurt maar één keer.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../qml/main.qml" line="301"/>
        <source>Behavior, ideas and solutions</source>
        <translation>Gedrag, ideeën en oplossingen</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="306"/>
        <source>Online support</source>
        <translation>Online ondersteuning</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="315"/>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="319"/>
        <source>Configuration</source>
        <translation>Configuratie</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="330"/>
        <source>About %1</source>
        <translation>Over %1</translation>
    </message>
</context>
<context>
    <name>safeNavigation</name>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="74"/>
        <source>SAFE BROWSING</source>
        <translation>VEILIG SURFEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>ACTIVATED</source>
        <translation>GEACTIVEERD</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>NOT ACTIVATED</source>
        <translation>NIET GEACTIVEERD</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="106"/>
        <source>Blocked URLs</source>
        <translation>Geblokkeerde URL&apos;s</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="107"/>
        <source>Malware</source>
        <translation>Malware</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="108"/>
        <source>Phishing and fraud</source>
        <translation>Phishing en fraude</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="135"/>
        <source>LAST BLOCKED LINKS</source>
        <translation>LAATST GEBLOKKEERDE LINKS</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="146"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VOLLEDIG RAPPORT BEKIJKEN</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <location filename="../qml/screens/settings.qml" line="13"/>
        <source>GENERAL</source>
        <translation>ALGEMEEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="14"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="15"/>
        <source>SAFE BROWSING</source>
        <translation>VEILIG SURFEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="18"/>
        <source>VPN</source>
        <translation>VPN</translation>
    </message>
</context>
<context>
    <name>statistics</name>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Daily</source>
        <translation>Dagelijks</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Weekly</source>
        <translation>Wekelijks</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Monthly</source>
        <translation>Maandelijks</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="84"/>
        <source>New scan</source>
        <translation>Nieuwe scan</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="214"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>ACTIVATED</source>
        <translation>GEACTIVEERD</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>NOT ACTIVATED</source>
        <translation>NIET GEACTIVEERD</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="233"/>
        <source>CONFIGURE</source>
        <translation>CONFIGUREREN</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="278"/>
        <source>Scanned files</source>
        <translation>Gescande bestanden</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="289"/>
        <source>Blocked threats</source>
        <translation>Geblokkeerde bedreigingen</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="311"/>
        <source>Quarantined files</source>
        <translation>Bestanden in quarantaine</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="326"/>
        <source>SEE DETAILS</source>
        <translation>DETAILS BEKIJKEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Today</source>
        <translation>Vandaag</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Week</source>
        <translation>Week</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Month</source>
        <translation>Maand</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Year</source>
        <translation>Jaar</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="369"/>
        <source>No detections</source>
        <translation>Geen detecties</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Virus and Spyware</source>
        <translation>Virussen en spyware</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Suspicious</source>
        <translation>Verdacht</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>PUPs</source>
        <translation>PUP&apos;s</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Others</source>
        <translation>Overige</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="403"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VOLLEDIG RAPPORT BEKIJKEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="427"/>
        <source>Scheduled scans</source>
        <translation>Geplande scans</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="473"/>
        <source>disabled</source>
        <translation>uitgeschakeld</translation>
    </message>
</context>
<context>
    <name>tileBoard</name>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="121"/>
        <source>Analyze Other Items</source>
        <translation>Andere items analyseren</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="122"/>
        <source>Select files and folders to be scanned</source>
        <translation>Selecteer de te scannen bestanden en mappen</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="123"/>
        <source>START</source>
        <translation>STARTEN</translation>
    </message>
</context>
<context>
    <name>vpnscreen</name>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="25"/>
        <location filename="../qml/screens/vpnscreen.qml" line="31"/>
        <location filename="../qml/screens/vpnscreen.qml" line="69"/>
        <location filename="../qml/screens/vpnscreen.qml" line="83"/>
        <location filename="../qml/screens/vpnscreen.qml" line="263"/>
        <source>CONNECTING...</source>
        <translation>VERBINDEN...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="33"/>
        <location filename="../qml/screens/vpnscreen.qml" line="69"/>
        <source>DISCONNECTING...</source>
        <translation>VERBREKEN...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="35"/>
        <source>DISCONNECTED</source>
        <translation>VERBROKEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="40"/>
        <source>CONNECTED (%1)</source>
        <translation>VERBONDEN (%1)</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="103"/>
        <source>PROTECT YOUR INTERNET CONNECTION</source>
        <translation>BESCHERM UW INTERNETVERBINDING</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="124"/>
        <source>AN UNEXPECTED ERROR OCCURRED.&lt;br&gt;PLEASE TRY AGAIN LATER.</source>
        <translation>ER IS EEN ONVERWACHTE FOUT OPGETREDEN.&lt;br&gt;PROBEER HET LATER OPNIEUW.</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="145"/>
        <source>CONFIGURE</source>
        <translation>CONFIGUREREN</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="187"/>
        <source>UNLIMITED</source>
        <translation>ONBEPERKT</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="195"/>
        <source>%1 MB / %2 MB</source>
        <translation>%1 MB / %2 MB</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="221"/>
        <source>Data usage</source>
        <translation>Dataverbruik</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="243"/>
        <source>Virtual Server</source>
        <translation>Virtuele server</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>LOGIN</source>
        <translation>INLOGGEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>DISCONNECT</source>
        <translation>VERBREKEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>CONNECT</source>
        <translation>VERBINDEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="280"/>
        <source>How does the VPN protection work?</source>
        <translation>Hoe werkt de VPN-bescherming?</translation>
    </message>
</context>
</TS>
