<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>About</name>
    <message>
        <location filename="../qml/windows/About.qml" line="11"/>
        <source>About %1</source>
        <translation>Informazioni su %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="38"/>
        <source>Version: %1</source>
        <translation>Versione: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="44"/>
        <source>Build version: %1</source>
        <translation>Versione build: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="61"/>
        <source>This program is protected by copyright law. Unauthorised reproduction or distribution of this program, or any part of it, is punishable by law.</source>
        <translation>Questo programma è protetto dalle leggi sul diritto d&apos;autore. La riproduzione o la distribuzione non autorizzata di questo programma, o di parte di esso, è punibile per legge.</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="73"/>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
</context>
<context>
    <name>Advanced</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Scan compressed files</source>
        <translation>Scansiona i file compressi</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Detect a virus</source>
        <translation>Rileva virus</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect Spyware</source>
        <translation>Rileva spyware</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect hacking tools</source>
        <translation>Rileva strumenti di hacking</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect suspects</source>
        <translation>Rileva elementi sospetti</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect unwanted programs (PUP)</source>
        <translation>Rileva programmi indesiderati (PUP)</translation>
    </message>
</context>
<context>
    <name>AntivirusTab</name>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="54"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="196"/>
        <source>Exclusions</source>
        <translation>Esclusioni</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="55"/>
        <source>Exclude multiple extensions simultaneously by separating them with &apos;/&apos;</source>
        <translation>Escludi più estensioni contemporaneamente separandole con &apos;/&apos;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="56"/>
        <source>Write here extensions to exclude</source>
        <translation>Scrivi qui le estensioni da escludere</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="57"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="198"/>
        <source>ADD</source>
        <translation>AGGIUNGI</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="87"/>
        <source>Pernament protection</source>
        <translation>Protezione permanente</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="96"/>
        <source>Activate permanent protection</source>
        <translation>Attiva la protezione permanente</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="107"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="168"/>
        <source>Scan compressed files</source>
        <translation>Scansiona i file compressi</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="114"/>
        <source>Ask before neutralizing a virus</source>
        <translation>Chiedi prima di neutralizzare un virus</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="121"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="175"/>
        <source>Detect unwanted programs</source>
        <translation>Rileva programmi indesiderati</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="133"/>
        <source>Block the execution until have cloud results, a maximum of: </source>
        <translation>Blocca l&apos;esecuzione fino ai risultati del cloud, per un massimo di: </translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="160"/>
        <source>SCANNER UNDER DEMAND</source>
        <translation>SCANSIONE SU RICHIESTA</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="180"/>
        <source>EXCLUSIONS</source>
        <translation>ESCLUSIONI</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="186"/>
        <source>Files and folders</source>
        <translation>File e cartelle</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="197"/>
        <source>Select files and folders to be excluded</source>
        <translation>Seleziona i file e le cartelle da escludere</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="212"/>
        <source>Extensions</source>
        <translation>Estensioni</translation>
    </message>
</context>
<context>
    <name>Community</name>
    <message>
        <location filename="../qml/windows/Community.qml" line="45"/>
        <source>PROTECT YOUR FAMILY</source>
        <translation>PROTEGGI LA TUA FAMIGLIA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="51"/>
        <source>Let them know about %1 %2.</source>
        <translation>Fagli conoscere %1 %2.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="92"/>
        <source>MORE INFO</source>
        <translation>ALTRE INFORMAZIONI</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="100"/>
        <source>FOLLOW US ON</source>
        <translation>SEGUICI SU</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="108"/>
        <source>Twitter, Facebook, or the official blog of %1 %2.</source>
        <translation>Twitter, Facebook o il blog ufficiale di %1 %2.</translation>
    </message>
</context>
<context>
    <name>Exclusions</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="12"/>
        <source>Files and folders</source>
        <translation>File e cartelle</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="22"/>
        <source>Exclusions</source>
        <translation>Esclusioni</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="23"/>
        <source>Select files and folders to be excluded</source>
        <translation>Seleziona i file e le cartelle da escludere</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="29"/>
        <source>Extensions</source>
        <translation>Estensioni</translation>
    </message>
</context>
<context>
    <name>General</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="16"/>
        <source>Activated</source>
        <translation>Attivato</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="26"/>
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="45"/>
        <source>Periodicity</source>
        <translation>Periodicità</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Daily</source>
        <translation>Giornaliero</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Weekly</source>
        <translation>Settimanale</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="54"/>
        <source>Monthly</source>
        <translation>Mensile</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="92"/>
        <source>Scan</source>
        <translation>Scansione</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>Critical areas</source>
        <translation>Aree critiche</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>My entire PC</source>
        <translation>Tutto il PC</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="101"/>
        <source>Other elements</source>
        <translation>Altri elementi</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="117"/>
        <source>Choose elements to analyze</source>
        <translation>Scegli gli elementi da analizzare</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="118"/>
        <source>Select files and folders to be scanned</source>
        <translation>Seleziona i file e le cartelle da scansionare</translation>
    </message>
</context>
<context>
    <name>GeneralTab</name>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="12"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="41"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="106"/>
        <source>Searching...</source>
        <translation>Ricerca...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="23"/>
        <source>Not updated yet</source>
        <translation>Non ancora aggiornato</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="42"/>
        <source>Detecting...</source>
        <translation>Rilevamento...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="43"/>
        <source>Updating...</source>
        <translation>Aggiornamento...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="78"/>
        <source>AUTO-UPDATES</source>
        <translation>AGGIORNAMENTI AUTOMATICI</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="87"/>
        <source>LAST UPDATED</source>
        <translation>ULTIMO AGGIORNAMENTO</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="104"/>
        <source>UPDATE NOW</source>
        <translation>AGGIORNA ORA</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="134"/>
        <source>PROXY CONFIGURATION</source>
        <translation>CONFIGURAZIONE PROXY</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="143"/>
        <source>Your computer &lt;b&gt;is correctly connected to the internet.&lt;/b&gt;</source>
        <translation>Il computer &lt;b&gt;è correttamente connesso a Internet.&lt;/b&gt;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="144"/>
        <source>Your computer &lt;b&gt;doesn&apos;t seem to have an Internet connection&lt;/b&gt; at the moment.</source>
        <translation>Al momento il computer &lt;b&gt;non sembra avere una connessione a Internet&lt;/b&gt;.</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="154"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="161"/>
        <source>CHANGE PROXY SETTINGS ...</source>
        <translation>MODIFICA LE IMPOSTAZIONI PROXY ...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="181"/>
        <source>LANGUAGE</source>
        <translation>LINGUA</translation>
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
        <translation>Annulla</translation>
    </message>
</context>
<context>
    <name>HXCountriesComboBox</name>
    <message>
        <location filename="../qml/components/HXCountriesComboBox.qml" line="18"/>
        <source>Automatic</source>
        <translation>Automatico</translation>
    </message>
</context>
<context>
    <name>HXFileDialog</name>
    <message>
        <location filename="../qml/components/HXFileDialog.qml" line="112"/>
        <source>CANCEL</source>
        <translation>ANNULLA</translation>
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
        <translation>AZIONE</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="130"/>
        <source>LOCATION</source>
        <translation>POSIZIONE</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="151"/>
        <source>DATE</source>
        <translation>DATA</translation>
    </message>
</context>
<context>
    <name>HXSafeNavigationTile</name>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="41"/>
        <source>SAFE BROWSING</source>
        <translation>NAVIGAZIONE SICURA</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>ACTIVATED</source>
        <translation>ATTIVATO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>NOT ACTIVATED</source>
        <translation>NON ATTIVATO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="63"/>
        <source>Malware and fraud</source>
        <translation>Malware e frodi</translation>
    </message>
</context>
<context>
    <name>HXScanTile</name>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="70"/>
        <source>SCAN</source>
        <translation>SCANSIONE</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="77"/>
        <source>MY %1 NOW</source>
        <translation>IL MIO %1 ORA</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="115"/>
        <source>CRITICAL
AREAS</source>
        <translation>AREE
CRITICHE</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="116"/>
        <source>Fast and
accurate.
It only takes
a few minutes</source>
        <translation>Veloce e
precisa.
Richiede solo
pochi minuti</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="129"/>
        <source>IN
DEPTH</source>
        <translation>IN
PROFONDITÀ</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="130"/>
        <source>Search
everywhere.
It could last
several hours.</source>
        <translation>Cerca
ovunque.
Può durare
diverse ore.</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="143"/>
        <source>MADE
FOR YOU</source>
        <translation>SU
MISURA</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="144"/>
        <source>Select
yourself what
places you would
like to scan</source>
        <translation>Scegli tu
quali posizioni
desideri
scansionare</translation>
    </message>
</context>
<context>
    <name>HXStatisticsTileCorporate</name>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="15"/>
        <source>Error were detected in the protection</source>
        <translation>Sono stati rilevati errori nella protezione</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="26"/>
        <source>The antivirus and advanced protection settings
 are managed by the administrator</source>
        <translation>Le impostazioni dell&apos;antivirus e della protezione avanzata
 sono gestite dall&apos;amministratore</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="27"/>
        <source>The advanced protection settings are managed
 by the administrator</source>
        <translation>Le impostazioni di protezione avanzata sono gestite
 dall&apos;amministratore</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Error</source>
        <translation>Errore</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="67"/>
        <source>Scanned files</source>
        <translation>File scansionati</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="69"/>
        <source>Detected threats</source>
        <translation>Minacce rilevate</translation>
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
        <translation>PROTETTO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="53"/>
        <source>NOT PROTECTED</source>
        <translation>NON PROTETTO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="60"/>
        <source>Scanned files</source>
        <translation>File scansionati</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="62"/>
        <source>Detected threats</source>
        <translation>Minacce rilevate</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="65"/>
        <source>Quarantined files</source>
        <translation>File in quarantena</translation>
    </message>
</context>
<context>
    <name>HXSwitchButton</name>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="69"/>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="70"/>
        <source>ON</source>
        <translation>ON</translation>
    </message>
</context>
<context>
    <name>HXUpdateTile</name>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="68"/>
        <source>LAST UPDATE</source>
        <translation>ULTIMO AGGIORNAMENTO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="76"/>
        <source>Not updated yet</source>
        <translation>Non ancora aggiornato</translation>
    </message>
</context>
<context>
    <name>HXVpnAlert</name>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="10"/>
        <source>You need to enter your credentials to continue using the vpn.</source>
        <translation>Devi inserire le tue credenziali per continuare a usare la VPN.</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="71"/>
        <source>ERROR CONNECTING THE VPN</source>
        <translation>ERRORE DI CONNESSIONE ALLA VPN</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="97"/>
        <source>AUTHENTICATE</source>
        <translation>AUTENTICA</translation>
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
        <translation>CONNESSO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXVpnTile.qml" line="56"/>
        <source>DISCONNECTED</source>
        <translation>DISCONNESSO</translation>
    </message>
</context>
<context>
    <name>NotificationCenter</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="46"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;non trovato&gt;</translation>
    </message>
</context>
<context>
    <name>ProxyDialog</name>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="15"/>
        <source>Change Proxy Settings</source>
        <translation>Modifica impostazioni proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="19"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="20"/>
        <source>CANCEL</source>
        <translation>ANNULLA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="51"/>
        <source>Enable proxy</source>
        <translation>Attiva proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="57"/>
        <source>Use the following proxy settings:</source>
        <translation>Usa le seguenti impostazioni proxy:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="69"/>
        <source>Proxy:</source>
        <translation>Proxy:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="82"/>
        <source>Port:</source>
        <translation>Porta:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="99"/>
        <source>User Name:</source>
        <translation>Nome utente:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="109"/>
        <source>Proxy User</source>
        <translation>Utente proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="114"/>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="125"/>
        <source>Proxy Password</source>
        <translation>Password proxy</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="114"/>
        <source>Page blocked</source>
        <translation>Pagina bloccata</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="115"/>
        <source>URL filtered by administrator</source>
        <translation>URL filtrato dall&apos;amministratore</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="116"/>
        <source>untrusted URL</source>
        <translation>URL non attendibile</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="126"/>
        <source>Permanent protection</source>
        <translation>Protezione permanente</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection enabled.</source>
        <translation>Protezione permanente attivata.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection disabled!</source>
        <translation>Protezione permanente disattivata!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="134"/>
        <source>Safe browsing</source>
        <translation>Navigazione sicura</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing enabled.</source>
        <translation>Navigazione sicura attivata.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing disabled!</source>
        <translation>Navigazione sicura disattivata!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="155"/>
        <source>Malware detected</source>
        <translation>Malware rilevato</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="157"/>
        <source>Attention: this item is related to critical component. Please,repair it manually</source>
        <translation>Attenzione: questo elemento è legato a un componente critico. Riparalo manualmente</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="158"/>
        <source>Operation blocked</source>
        <translation>Operazione bloccata</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="160"/>
        <source>Suspicious detected</source>
        <translation>Elemento sospetto rilevato</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="161"/>
        <source>Suspicious found in </source>
        <translation>Elemento sospetto trovato in </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="180"/>
        <source> found in </source>
        <translation> trovato in </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="184"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="215"/>
        <source> detected</source>
        <translation> rilevato</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="185"/>
        <source>Location: %1</source>
        <translation>Posizione: %1</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="191"/>
        <source>The process &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; has been compromised. A reboot is needed to remove this threat.</source>
        <translation>Il processo &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; è stato compromesso. Per rimuovere la minaccia è necessario un riavvio.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="193"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="194"/>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="216"/>
        <source>Location:</source>
        <translation>Posizione:</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="219"/>
        <source>Neutralize</source>
        <translation>Neutralizza</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <source>Exclude</source>
        <translation>Escludi</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="355"/>
        <source>A connection to the internet has been established via VPN (%1).</source>
        <translation>È stata stabilita una connessione a Internet tramite VPN (%1).</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="383"/>
        <source>It was not possible to establish a connection with the VPN.</source>
        <translation>Non è stato possibile stabilire una connessione con la VPN.</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Unknown</source>
        <translation>Sconosciuto</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Not classified</source>
        <translation>Non classificato</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Suspicious</source>
        <translation>Sospetto</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Goodware</source>
        <translation>Software affidabile</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="99"/>
        <source>Damaged</source>
        <translation>Danneggiato</translation>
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
        <translation>È necessario riavviare il computer</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="31"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="43"/>
        <source>Restart</source>
        <translation>Riavvia</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="32"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="44"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="54"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="84"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="94"/>
        <source>Later</source>
        <translation>Più tardi</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="41"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="61"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="75"/>
        <source>The service is not working properly</source>
        <translation>Il servizio non funziona correttamente</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="51"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="81"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="91"/>
        <source>Your computer is not protected</source>
        <translation>Il computer non è protetto</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="52"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="92"/>
        <source>Enable the permanent protection</source>
        <translation>Attiva la protezione permanente</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="53"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="93"/>
        <source>Enable now</source>
        <translation>Attiva ora</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="62"/>
        <source>Do you want to disable the protection with errors?</source>
        <translation>Vuoi disattivare la protezione con errori?</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="63"/>
        <source>Ignore</source>
        <translation>Ignora</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="64"/>
        <source>Disable now</source>
        <translation>Disattiva ora</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="70"/>
        <source>The kernel module cannot be loaded</source>
        <translation>Impossibile caricare il modulo del kernel</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="82"/>
        <source>Load the kernel module to enable the permanent protection</source>
        <translation>Carica il modulo del kernel per attivare la protezione permanente</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="83"/>
        <source>Load now</source>
        <translation>Carica ora</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="103"/>
        <source>%1 needs access to the disk in order to protect the computer.</source>
        <translation>%1 ha bisogno di accedere al disco per proteggere il computer.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="105"/>
        <source>Please open the hard disk access preferences and assign full disk access permissions to the &quot;Halvex&quot; app.</source>
        <translation>Apri le preferenze di accesso al disco e assegna all&apos;app &quot;Halvex&quot; l&apos;accesso completo al disco.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="108"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="125"/>
        <source>Open hard disk access preferences...</source>
        <translation>Apri le preferenze di accesso al disco...</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="118"/>
        <source>%1 needs access to the disk to protect the computer.</source>
        <translation>%1 richiede l&apos;accesso al disco per proteggere il computer.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="121"/>
        <source>Please open the hard disk access preferences and grant full disk access to the &quot;%1&quot; application.</source>
        <translation>Apri le preferenze di accesso al disco e concedi l&apos;accesso completo al disco all&apos;applicazione &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="126"/>
        <source>Help on this problem</source>
        <translation>Aiuto su questo problema</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="134"/>
        <source>Your computer is unprotected.</source>
        <translation>Il computer non è protetto.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="136"/>
        <source>A required system extension has been blocked. To resolve the problem, open the Security Preferences panel and allow the &quot;%1&quot; application.</source>
        <translation>Un&apos;estensione di sistema necessaria è stata bloccata. Per risolvere il problema, apri il pannello Preferenze di sicurezza e consenti l&apos;applicazione &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="140"/>
        <source>Open Security Preferences panel</source>
        <translation>Apri il pannello Preferenze di sicurezza</translation>
    </message>
</context>
<context>
    <name>Quarantine</name>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="22"/>
        <source>Quarantine - %1</source>
        <translation>Quarantena - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="122"/>
        <source>YES, CONTINUE</source>
        <translation>SÌ, CONTINUA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="123"/>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="168"/>
        <source>Search</source>
        <translation>Cerca</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="196"/>
        <source>%1 files moved to quarantine</source>
        <translation>%1 file spostati in quarantena</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="199"/>
        <source>Virus quarantined:  </source>
        <translation>Virus in quarantena:  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="213"/>
        <source>%1 files recovered and excluded from analysis</source>
        <translation>%1 file ripristinati ed esclusi dall&apos;analisi</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="216"/>
        <source>File recovered:  </source>
        <translation>File ripristinato:  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="241"/>
        <source>RECOVER FILES</source>
        <translation>RIPRISTINA FILE</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="244"/>
        <source>%1 RECOMMENDS NOT TO RECOVER THIS FILE</source>
        <translation>%1 CONSIGLIA DI NON RIPRISTINARE QUESTO FILE</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="245"/>
        <source>It could be harmful for your computer.</source>
        <translation>Potrebbe essere dannoso per il computer.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="246"/>
        <source>Do you want to ignore the advice and continue?</source>
        <translation>Vuoi ignorare il consiglio e continuare?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="254"/>
        <source>DELETE FILES</source>
        <translation>ELIMINA FILE</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="257"/>
        <source>THIS ACTION CANNOT BE UNDONE</source>
        <translation>QUESTA AZIONE NON PUÒ ESSERE ANNULLATA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="258"/>
        <source>The files will be deleted and it won&apos;t be possible to retrieve them.</source>
        <translation>I file verranno eliminati e non sarà possibile recuperarli.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="259"/>
        <source>Do you want to continue?</source>
        <translation>Vuoi continuare?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="267"/>
        <source>RETURN FILES TO QUARANTINE</source>
        <translation>RIPORTA I FILE IN QUARANTENA</translation>
    </message>
</context>
<context>
    <name>QuarantineModel</name>
    <message>
        <location filename="../src/models/QuarantineModel.cpp" line="65"/>
        <source>Suspicious</source>
        <translation>Sospetto</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <location filename="../qml/windows/Report.qml" line="22"/>
        <source>Report by %1</source>
        <translation>Rapporto di %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="140"/>
        <source>Search</source>
        <translation>Cerca</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="162"/>
        <source>No available printers</source>
        <translation>Nessuna stampante disponibile</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>24h</source>
        <translation>24 ore</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>Week</source>
        <translation>Settimana</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>Month</source>
        <translation>Mese</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>All</source>
        <translation>Tutto</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="225"/>
        <source>ISSUE</source>
        <translation>PROBLEMA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="240"/>
        <source>DETAILS</source>
        <translation>DETTAGLI</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="277"/>
        <source>RESULT</source>
        <translation>RISULTATO</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="288"/>
        <source>DATE</source>
        <translation>DATA</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="33"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;non trovato&gt;</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="46"/>
        <source>Operation disinfected</source>
        <translation>Operazione: disinfettato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="48"/>
        <source>Operation deleted</source>
        <translation>Operazione: eliminato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="50"/>
        <source>Operation quarantined</source>
        <translation>Operazione: in quarantena</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="52"/>
        <source>Operation restored</source>
        <translation>Operazione: ripristinato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="54"/>
        <source>Operation blocked</source>
        <translation>Operazione bloccata</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="56"/>
        <source>Operation allowed</source>
        <translation>Operazione consentita</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="156"/>
        <source>URL filtered</source>
        <translation>URL filtrato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="157"/>
        <source>Filtered</source>
        <translation>Filtrato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="159"/>
        <source>Malicious URL detected</source>
        <translation>URL dannoso rilevato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="160"/>
        <source>Malware</source>
        <translation>Malware</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="162"/>
        <source>Phish&amp;Fraud URL detected</source>
        <translation>URL di phishing o frode rilevato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="163"/>
        <source>Phish&amp;Fraud</source>
        <translation>Phishing e frodi</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="167"/>
        <source>Page blocked</source>
        <translation>Pagina bloccata</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="177"/>
        <source>Suspicious found in </source>
        <translation>Elemento sospetto trovato in </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="179"/>
        <source> found in </source>
        <translation> trovato in </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="182"/>
        <source> detected</source>
        <translation> rilevato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="184"/>
        <source>None (OS item)</source>
        <translation>Nessuna (elemento del sistema)</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="188"/>
        <source>Scan</source>
        <translation>Scansione</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="194"/>
        <source>Scanning: Critical areas</source>
        <translation>Scansione di: Aree critiche</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="197"/>
        <source>Full scan</source>
        <translation>Scansione completa</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="201"/>
        <source>Rescanning quarantine</source>
        <translation>Nuova scansione della quarantena</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="202"/>
        <source>Scanning: </source>
        <translation>Scansione di: </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="210"/>
        <source>Started</source>
        <translation>Avviato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="212"/>
        <source>Finished</source>
        <translation>Completato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="214"/>
        <source>Canceled</source>
        <translation>Annullato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="218"/>
        <source>Synchronization</source>
        <translation>Sincronizzazione</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="221"/>
        <source>Synchronized</source>
        <translation>Sincronizzato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="223"/>
        <source>Your protection has synchronized with the cloud against the latest threats</source>
        <translation>La protezione è stata sincronizzata con il cloud contro le minacce più recenti</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="227"/>
        <source>Not synchronized</source>
        <translation>Non sincronizzato</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="229"/>
        <source>Your protection has not been synchronized with the cloud against the latest threats</source>
        <translation>La protezione non è stata sincronizzata con il cloud contro le minacce più recenti</translation>
    </message>
</context>
<context>
    <name>ReportPrinter</name>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="30"/>
        <source>All Time Report</source>
        <translation>Rapporto completo</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="32"/>
        <source>Monthly Report</source>
        <translation>Rapporto mensile</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="34"/>
        <source>Weekly Report</source>
        <translation>Rapporto settimanale</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="36"/>
        <source>Daily Report</source>
        <translation>Rapporto giornaliero</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="93"/>
        <source>Scan #</source>
        <translation>Scansione n.</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="97"/>
        <source>EVENT</source>
        <translation>EVENTO</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="98"/>
        <source>DETAILS</source>
        <translation>DETTAGLI</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="99"/>
        <source>RESULT</source>
        <translation>RISULTATO</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="100"/>
        <source>DATE</source>
        <translation>DATA</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="114"/>
        <source>HTML document (*.html)</source>
        <translation>Documento HTML (*.html)</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="115"/>
        <source>Save report</source>
        <translation>Salva rapporto</translation>
    </message>
</context>
<context>
    <name>SafeNavigationTab</name>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="18"/>
        <source>SAFE BROWSING</source>
        <translation>NAVIGAZIONE SICURA</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="27"/>
        <source>Activate safe browsing</source>
        <translation>Attiva la navigazione sicura</translation>
    </message>
</context>
<context>
    <name>ScanWindow</name>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="27"/>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <location filename="../qml/windows/ScanWindow.qml" line="102"/>
        <source>STARTING SCAN...</source>
        <translation>AVVIO SCANSIONE...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="36"/>
        <source>Scan of %1</source>
        <translation>Scansione di %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="46"/>
        <source>CRITICAL
AREAS</source>
        <translation>AREE
CRITICHE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="51"/>
        <source>IN
DEPTH</source>
        <translation>IN
PROFONDITÀ</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="54"/>
        <source>MADE
FOR YOU</source>
        <translation>SU
MISURA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <source>CANNOT START SCAN</source>
        <translation>IMPOSSIBILE AVVIARE LA SCANSIONE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="92"/>
        <source>SCANNING...</source>
        <translation>SCANSIONE IN CORSO...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="94"/>
        <source>SCANNING PAUSED</source>
        <translation>SCANSIONE IN PAUSA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="96"/>
        <source>SCAN COMPLETED</source>
        <translation>SCANSIONE COMPLETATA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="98"/>
        <source>SCANNING CANCELED</source>
        <translation>SCANSIONE ANNULLATA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="100"/>
        <source>SCAN INTERRUPTED</source>
        <translation>SCANSIONE INTERROTTA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="179"/>
        <source>Yes</source>
        <translation>Sì</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="180"/>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="187"/>
        <source>Are you sure you want to stop the scan?</source>
        <translation>Vuoi davvero interrompere la scansione?</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="324"/>
        <source>ALL</source>
        <translation>TUTTO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="330"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="354"/>
        <source>THREATS</source>
        <translation>MINACCE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="361"/>
        <source>DETECTED</source>
        <translation>RILEVATO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="371"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VEDI IL RAPPORTO COMPLETO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="412"/>
        <source>Turn off my %1 when all scans finished</source>
        <translation>Spegni il mio %1 al termine di tutte le scansioni</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="41"/>
        <source>NO FILE ANALYSED</source>
        <translation>NESSUN FILE ANALIZZATO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="42"/>
        <source>1 FILE ANALYSED</source>
        <translation>1 FILE ANALIZZATO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="43"/>
        <source>%1 FILES ANALYSED</source>
        <translation>%1 FILE ANALIZZATI</translation>
    </message>
</context>
<context>
    <name>ScheduledScan</name>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Sunday</source>
        <translation>Domenica</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Monday</source>
        <translation>Lunedì</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Tuesday</source>
        <translation>Martedì</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Wednesday</source>
        <translation>Mercoledì</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Thursday</source>
        <translation>Giovedì</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Friday</source>
        <translation>Venerdì</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Saturday</source>
        <translation>Sabato</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="42"/>
        <source>Scheduled Scanner - %1</source>
        <translation>Scansione pianificata - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="60"/>
        <source>ADD</source>
        <translation>AGGIUNGI</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="130"/>
        <source>General</source>
        <translation>Generale</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="136"/>
        <source>Exclusions</source>
        <translation>Esclusioni</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="142"/>
        <source>Advanced</source>
        <translation>Avanzate</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="157"/>
        <source>ACCEPT</source>
        <translation>ACCETTA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="164"/>
        <source>CANCEL</source>
        <translation>ANNULLA</translation>
    </message>
</context>
<context>
    <name>ShutdownDialog</name>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="11"/>
        <source>Computer Shutdown</source>
        <translation>Spegnimento del computer</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="14"/>
        <source>Turn off now</source>
        <translation>Spegni ora</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="15"/>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="62"/>
        <source>The computer will shutdown in </source>
        <translation>Il computer si spegnerà tra </translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="79"/>
        <source>second(s)</source>
        <translation>secondo/i</translation>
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
        <translation>Attiva la VPN dopo il riavvio del mio %1</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/VPNTab.qml" line="38"/>
        <source>SELECT THE COUNTRY</source>
        <translation>SELEZIONA IL PAESE</translation>
    </message>
</context>
<context>
    <name>ZaZodizoz</name>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="46"/>
        <source>Generic error.</source>
        <translation>Errore generico.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="62"/>
        <source>ENTER YOUR PASSWORD</source>
        <translation>INSERISCI LA PASSWORD</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="73"/>
        <source>The email address is already associated with an account. Please, enter your password.</source>
        <translation>L&apos;indirizzo e-mail è già associato a un account. Inserisci la password.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="108"/>
        <source>CONNECTING</source>
        <translation>CONNESSIONE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="115"/>
        <source>Please wait while %1 connects.</source>
        <translation>Attendi mentre %1 si connette.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="134"/>
        <source>ERROR!</source>
        <translation>ERRORE!</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="145"/>
        <source>The login could not be completed: %1</source>
        <translation>Impossibile completare l&apos;accesso: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="152"/>
        <source>HELP FOR THIS PROBLEM</source>
        <translation>AIUTO PER QUESTO PROBLEMA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>BACK</source>
        <translation>INDIETRO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>CONTINUE</source>
        <translation>CONTINUA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="180"/>
        <source>CLOSE</source>
        <translation>CHIUDI</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="189"/>
        <source>Problems with your account?</source>
        <translation>Problemi con il tuo account?</translation>
    </message>
</context>
<context>
    <name>first_start</name>
    <message>
        <location filename="../qml/screens/first_start.qml" line="33"/>
        <source>STARTING FOR THE FIRST TIME AFTER INSTALLATION</source>
        <translation>PRIMO AVVIO DOPO L&apos;INSTALLAZIONE</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="44"/>
        <source>%1 has just been installed and needs some time to check that everything is working properly and your computer is secure.</source>
        <translation>%1 è stato appena installato e ha bisogno di un po&apos; di tempo per verificare che tutto funzioni correttamente e che il computer sia al sicuro.</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="63"/>
        <source>This may take a few minutes and will only occur once.</source>
        <translation>Potrebbe richiedere alcuni minuti e avverrà una sola volta.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../qml/main.qml" line="301"/>
        <source>Behavior, ideas and solutions</source>
        <translation>Comportamento, idee e soluzioni</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="306"/>
        <source>Online support</source>
        <translation>Assistenza online</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="315"/>
        <source>Help</source>
        <translation>Aiuto</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="319"/>
        <source>Configuration</source>
        <translation>Configurazione</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="330"/>
        <source>About %1</source>
        <translation>Informazioni su %1</translation>
    </message>
</context>
<context>
    <name>safeNavigation</name>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="74"/>
        <source>SAFE BROWSING</source>
        <translation>NAVIGAZIONE SICURA</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>ACTIVATED</source>
        <translation>ATTIVATO</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>NOT ACTIVATED</source>
        <translation>NON ATTIVATO</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="106"/>
        <source>Blocked URLs</source>
        <translation>URL bloccati</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="107"/>
        <source>Malware</source>
        <translation>Malware</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="108"/>
        <source>Phishing and fraud</source>
        <translation>Phishing e frodi</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="135"/>
        <source>LAST BLOCKED LINKS</source>
        <translation>ULTIMI LINK BLOCCATI</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="146"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VEDI IL RAPPORTO COMPLETO</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <location filename="../qml/screens/settings.qml" line="13"/>
        <source>GENERAL</source>
        <translation>GENERALE</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="14"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="15"/>
        <source>SAFE BROWSING</source>
        <translation>NAVIGAZIONE SICURA</translation>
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
        <translation>Giornaliero</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Weekly</source>
        <translation>Settimanale</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Monthly</source>
        <translation>Mensile</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="84"/>
        <source>New scan</source>
        <translation>Nuova scansione</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="214"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>ACTIVATED</source>
        <translation>ATTIVATO</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>NOT ACTIVATED</source>
        <translation>NON ATTIVATO</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="233"/>
        <source>CONFIGURE</source>
        <translation>CONFIGURA</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="278"/>
        <source>Scanned files</source>
        <translation>File scansionati</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="289"/>
        <source>Blocked threats</source>
        <translation>Minacce bloccate</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="311"/>
        <source>Quarantined files</source>
        <translation>File in quarantena</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="326"/>
        <source>SEE DETAILS</source>
        <translation>VEDI DETTAGLI</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Today</source>
        <translation>Oggi</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Week</source>
        <translation>Settimana</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Month</source>
        <translation>Mese</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Year</source>
        <translation>Anno</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="369"/>
        <source>No detections</source>
        <translation>Nessun rilevamento</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Virus and Spyware</source>
        <translation>Virus e spyware</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Suspicious</source>
        <translation>Sospetto</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>PUPs</source>
        <translation>PUP</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Others</source>
        <translation>Altri</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="403"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VEDI IL RAPPORTO COMPLETO</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="427"/>
        <source>Scheduled scans</source>
        <translation>Scansioni pianificate</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="473"/>
        <source>disabled</source>
        <translation>disattivato</translation>
    </message>
</context>
<context>
    <name>tileBoard</name>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="121"/>
        <source>Analyze Other Items</source>
        <translation>Analizza altri elementi</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="122"/>
        <source>Select files and folders to be scanned</source>
        <translation>Seleziona i file e le cartelle da scansionare</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="123"/>
        <source>START</source>
        <translation>AVVIA</translation>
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
        <translation>CONNESSIONE...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="33"/>
        <location filename="../qml/screens/vpnscreen.qml" line="69"/>
        <source>DISCONNECTING...</source>
        <translation>DISCONNESSIONE...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="35"/>
        <source>DISCONNECTED</source>
        <translation>DISCONNESSO</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="40"/>
        <source>CONNECTED (%1)</source>
        <translation>CONNESSO (%1)</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="103"/>
        <source>PROTECT YOUR INTERNET CONNECTION</source>
        <translation>PROTEGGI LA TUA CONNESSIONE A INTERNET</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="124"/>
        <source>AN UNEXPECTED ERROR OCCURRED.&lt;br&gt;PLEASE TRY AGAIN LATER.</source>
        <translation>SI È VERIFICATO UN ERRORE IMPREVISTO.&lt;br&gt;RIPROVA PIÙ TARDI.</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="145"/>
        <source>CONFIGURE</source>
        <translation>CONFIGURA</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="187"/>
        <source>UNLIMITED</source>
        <translation>ILLIMITATO</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="195"/>
        <source>%1 MB / %2 MB</source>
        <translation>%1 MB / %2 MB</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="221"/>
        <source>Data usage</source>
        <translation>Utilizzo dati</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="243"/>
        <source>Virtual Server</source>
        <translation>Server virtuale</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>LOGIN</source>
        <translation>ACCEDI</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>DISCONNECT</source>
        <translation>DISCONNETTI</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>CONNECT</source>
        <translation>CONNETTI</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="280"/>
        <source>How does the VPN protection work?</source>
        <translation>Come funziona la protezione VPN?</translation>
    </message>
</context>
</TS>
