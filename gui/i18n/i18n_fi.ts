<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi_FI">
<context>
    <name>About</name>
    <message>
        <location filename="../qml/windows/About.qml" line="11"/>
        <source>About %1</source>
        <translation>Tietoja: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="38"/>
        <source>Version: %1</source>
        <translation>Versio: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="44"/>
        <source>Build version: %1</source>
        <translation>Koontiversio: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="61"/>
        <source>This program is protected by copyright law. Unauthorised reproduction or distribution of this program, or any part of it, is punishable by law.</source>
        <translation>Tämä ohjelma on tekijänoikeuslain suojaama. Ohjelman tai sen osan luvaton kopiointi tai levittäminen on rangaistavaa.</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="73"/>
        <source>Close</source>
        <translation>Sulje</translation>
    </message>
</context>
<context>
    <name>Advanced</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Scan compressed files</source>
        <translation>Tarkista pakatut tiedostot</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Detect a virus</source>
        <translation>Havaitse virukset</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect Spyware</source>
        <translation>Havaitse vakoiluohjelmat</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect hacking tools</source>
        <translation>Havaitse hakkerointityökalut</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect suspects</source>
        <translation>Havaitse epäilyttävät kohteet</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect unwanted programs (PUP)</source>
        <translation>Havaitse ei-toivotut ohjelmat (PUP)</translation>
    </message>
</context>
<context>
    <name>AntivirusTab</name>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="54"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="196"/>
        <source>Exclusions</source>
        <translation>Poikkeukset</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="55"/>
        <source>Exclude multiple extensions simultaneously by separating them with &apos;/&apos;</source>
        <translation>Ohita useita tunnisteita kerralla erottamalla ne merkillä &apos;/&apos;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="56"/>
        <source>Write here extensions to exclude</source>
        <translation>Kirjoita ohitettavat tunnisteet tähän</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="57"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="198"/>
        <source>ADD</source>
        <translation>LISÄÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="87"/>
        <source>Pernament protection</source>
        <translation>Jatkuva suojaus</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="96"/>
        <source>Activate permanent protection</source>
        <translation>Ota jatkuva suojaus käyttöön</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="107"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="168"/>
        <source>Scan compressed files</source>
        <translation>Tarkista pakatut tiedostot</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="114"/>
        <source>Ask before neutralizing a virus</source>
        <translation>Kysy ennen viruksen poistamista</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="121"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="175"/>
        <source>Detect unwanted programs</source>
        <translation>Havaitse ei-toivotut ohjelmat</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="133"/>
        <source>Block the execution until have cloud results, a maximum of: </source>
        <translation>Estä suoritus, kunnes pilven tulokset saadaan, enintään: </translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="160"/>
        <source>SCANNER UNDER DEMAND</source>
        <translation>TARKISTUS PYYNNÖSTÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="180"/>
        <source>EXCLUSIONS</source>
        <translation>POIKKEUKSET</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="186"/>
        <source>Files and folders</source>
        <translation>Tiedostot ja kansiot</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="197"/>
        <source>Select files and folders to be excluded</source>
        <translation>Valitse ohitettavat tiedostot ja kansiot</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="212"/>
        <source>Extensions</source>
        <translation>Tiedostotunnisteet</translation>
    </message>
</context>
<context>
    <name>Community</name>
    <message>
        <location filename="../qml/windows/Community.qml" line="45"/>
        <source>PROTECT YOUR FAMILY</source>
        <translation>SUOJAA PERHEESI</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="51"/>
        <source>Let them know about %1 %2.</source>
        <translation>Kerro heille %1 %2 -tuotteesta.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="92"/>
        <source>MORE INFO</source>
        <translation>LISÄTIETOJA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="100"/>
        <source>FOLLOW US ON</source>
        <translation>SEURAA MEITÄ</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="108"/>
        <source>Twitter, Facebook, or the official blog of %1 %2.</source>
        <translation>Twitter, Facebook tai %1 %2 -tuotteen virallinen blogi.</translation>
    </message>
</context>
<context>
    <name>Exclusions</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="12"/>
        <source>Files and folders</source>
        <translation>Tiedostot ja kansiot</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="22"/>
        <source>Exclusions</source>
        <translation>Poikkeukset</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="23"/>
        <source>Select files and folders to be excluded</source>
        <translation>Valitse ohitettavat tiedostot ja kansiot</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="29"/>
        <source>Extensions</source>
        <translation>Tiedostotunnisteet</translation>
    </message>
</context>
<context>
    <name>General</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="16"/>
        <source>Activated</source>
        <translation>Käytössä</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="26"/>
        <source>Name</source>
        <translation>Nimi</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="45"/>
        <source>Periodicity</source>
        <translation>Toistuvuus</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Daily</source>
        <translation>Päivittäin</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Weekly</source>
        <translation>Viikoittain</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="54"/>
        <source>Monthly</source>
        <translation>Kuukausittain</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="92"/>
        <source>Scan</source>
        <translation>Tarkistus</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>Critical areas</source>
        <translation>Kriittiset alueet</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>My entire PC</source>
        <translation>Koko tietokone</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="101"/>
        <source>Other elements</source>
        <translation>Muut kohteet</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="117"/>
        <source>Choose elements to analyze</source>
        <translation>Valitse tarkistettavat kohteet</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="118"/>
        <source>Select files and folders to be scanned</source>
        <translation>Valitse tarkistettavat tiedostot ja kansiot</translation>
    </message>
</context>
<context>
    <name>GeneralTab</name>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="12"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="41"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="106"/>
        <source>Searching...</source>
        <translation>Haetaan...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="23"/>
        <source>Not updated yet</source>
        <translation>Ei vielä päivitetty</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="42"/>
        <source>Detecting...</source>
        <translation>Havaitaan...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="43"/>
        <source>Updating...</source>
        <translation>Päivitetään...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="78"/>
        <source>AUTO-UPDATES</source>
        <translation>AUTOMAATTISET PÄIVITYKSET</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="87"/>
        <source>LAST UPDATED</source>
        <translation>PÄIVITETTY VIIMEKSI</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="104"/>
        <source>UPDATE NOW</source>
        <translation>PÄIVITÄ NYT</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="134"/>
        <source>PROXY CONFIGURATION</source>
        <translation>VÄLITYSPALVELIMEN ASETUKSET</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="143"/>
        <source>Your computer &lt;b&gt;is correctly connected to the internet.&lt;/b&gt;</source>
        <translation>Tietokone &lt;b&gt;on yhdistetty internetiin oikein.&lt;/b&gt;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="144"/>
        <source>Your computer &lt;b&gt;doesn&apos;t seem to have an Internet connection&lt;/b&gt; at the moment.</source>
        <translation>Tietokoneella &lt;b&gt;ei näytä olevan internetyhteyttä&lt;/b&gt; tällä hetkellä.</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="154"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="161"/>
        <source>CHANGE PROXY SETTINGS ...</source>
        <translation>MUUTA VÄLITYSPALVELIMEN ASETUKSIA ...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="181"/>
        <source>LANGUAGE</source>
        <translation>KIELI</translation>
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
        <translation>Peruuta</translation>
    </message>
</context>
<context>
    <name>HXCountriesComboBox</name>
    <message>
        <location filename="../qml/components/HXCountriesComboBox.qml" line="18"/>
        <source>Automatic</source>
        <translation>Automaattinen</translation>
    </message>
</context>
<context>
    <name>HXFileDialog</name>
    <message>
        <location filename="../qml/components/HXFileDialog.qml" line="112"/>
        <source>CANCEL</source>
        <translation>PERUUTA</translation>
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
        <translation>TOIMINTO</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="130"/>
        <source>LOCATION</source>
        <translation>SIJAINTI</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="151"/>
        <source>DATE</source>
        <translation>PÄIVÄMÄÄRÄ</translation>
    </message>
</context>
<context>
    <name>HXSafeNavigationTile</name>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="41"/>
        <source>SAFE BROWSING</source>
        <translation>TURVALLINEN SELAUS</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>ACTIVATED</source>
        <translation>KÄYTÖSSÄ</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>NOT ACTIVATED</source>
        <translation>EI KÄYTÖSSÄ</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="63"/>
        <source>Malware and fraud</source>
        <translation>Haittaohjelmat ja huijaukset</translation>
    </message>
</context>
<context>
    <name>HXScanTile</name>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="70"/>
        <source>SCAN</source>
        <translation>TARKISTA</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="77"/>
        <source>MY %1 NOW</source>
        <translation>%1 NYT</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="115"/>
        <source>CRITICAL
AREAS</source>
        <translation>KRIITTISET
ALUEET</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="116"/>
        <source>Fast and
accurate.
It only takes
a few minutes</source>
        <translation>Nopea ja
tarkka.
Kestää vain
muutaman minuutin</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="129"/>
        <source>IN
DEPTH</source>
        <translation>PERUS-
TEELLINEN</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="130"/>
        <source>Search
everywhere.
It could last
several hours.</source>
        <translation>Etsii
kaikkialta.
Voi kestää
useita tunteja.</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="143"/>
        <source>MADE
FOR YOU</source>
        <translation>RÄÄTÄLÖITY
SINULLE</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="144"/>
        <source>Select
yourself what
places you would
like to scan</source>
        <translation>Valitse itse,
mitkä paikat
haluat
tarkistaa</translation>
    </message>
</context>
<context>
    <name>HXStatisticsTileCorporate</name>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="15"/>
        <source>Error were detected in the protection</source>
        <translation>Suojauksessa havaittiin virheitä</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="26"/>
        <source>The antivirus and advanced protection settings
 are managed by the administrator</source>
        <translation>Virustorjunnan ja suojauksen lisäasetuksia
 hallitsee järjestelmänvalvoja</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="27"/>
        <source>The advanced protection settings are managed
 by the administrator</source>
        <translation>Suojauksen lisäasetuksia hallitsee
 järjestelmänvalvoja</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Error</source>
        <translation>Virhe</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="67"/>
        <source>Scanned files</source>
        <translation>Tarkistetut tiedostot</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="69"/>
        <source>Detected threats</source>
        <translation>Havaitut uhat</translation>
    </message>
</context>
<context>
    <name>HXStatisticsTileRetail</name>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="35"/>
        <source>ANTIVIRUS</source>
        <translation>VIRUSTORJUNTA</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="53"/>
        <source>PROTECTED</source>
        <translation>SUOJATTU</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="53"/>
        <source>NOT PROTECTED</source>
        <translation>EI SUOJATTU</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="60"/>
        <source>Scanned files</source>
        <translation>Tarkistetut tiedostot</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="62"/>
        <source>Detected threats</source>
        <translation>Havaitut uhat</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="65"/>
        <source>Quarantined files</source>
        <translation>Karanteenissa olevat tiedostot</translation>
    </message>
</context>
<context>
    <name>HXSwitchButton</name>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="69"/>
        <source>OFF</source>
        <translation>POIS</translation>
    </message>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="70"/>
        <source>ON</source>
        <translation>PÄÄLLÄ</translation>
    </message>
</context>
<context>
    <name>HXUpdateTile</name>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="68"/>
        <source>LAST UPDATE</source>
        <translation>VIIMEISIN PÄIVITYS</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="76"/>
        <source>Not updated yet</source>
        <translation>Ei vielä päivitetty</translation>
    </message>
</context>
<context>
    <name>HXVpnAlert</name>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="10"/>
        <source>You need to enter your credentials to continue using the vpn.</source>
        <translation>Anna tunnistetietosi, jotta voit jatkaa VPN:n käyttöä.</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="71"/>
        <source>ERROR CONNECTING THE VPN</source>
        <translation>VIRHE VPN-YHTEYDEN MUODOSTAMISESSA</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="97"/>
        <source>AUTHENTICATE</source>
        <translation>TODENNA</translation>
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
        <translation>YHDISTETTY</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXVpnTile.qml" line="56"/>
        <source>DISCONNECTED</source>
        <translation>EI YHTEYTTÄ</translation>
    </message>
</context>
<context>
    <name>NotificationCenter</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="46"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;ei löytynyt&gt;</translation>
    </message>
</context>
<context>
    <name>ProxyDialog</name>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="15"/>
        <source>Change Proxy Settings</source>
        <translation>Muuta välityspalvelimen asetuksia</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="19"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="20"/>
        <source>CANCEL</source>
        <translation>PERUUTA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="51"/>
        <source>Enable proxy</source>
        <translation>Ota välityspalvelin käyttöön</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="57"/>
        <source>Use the following proxy settings:</source>
        <translation>Käytä seuraavia välityspalvelimen asetuksia:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="69"/>
        <source>Proxy:</source>
        <translation>Välityspalvelin:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="82"/>
        <source>Port:</source>
        <translation>Portti:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="99"/>
        <source>User Name:</source>
        <translation>Käyttäjänimi:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="109"/>
        <source>Proxy User</source>
        <translation>Välityspalvelimen käyttäjä</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="114"/>
        <source>Password:</source>
        <translation>Salasana:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="125"/>
        <source>Proxy Password</source>
        <translation>Välityspalvelimen salasana</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="114"/>
        <source>Page blocked</source>
        <translation>Sivu estetty</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="115"/>
        <source>URL filtered by administrator</source>
        <translation>Järjestelmänvalvoja suodatti URL-osoitteen</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="116"/>
        <source>untrusted URL</source>
        <translation>epäluotettava URL-osoite</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="126"/>
        <source>Permanent protection</source>
        <translation>Jatkuva suojaus</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection enabled.</source>
        <translation>Jatkuva suojaus otettu käyttöön.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection disabled!</source>
        <translation>Jatkuva suojaus poistettu käytöstä!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="134"/>
        <source>Safe browsing</source>
        <translation>Turvallinen selaus</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing enabled.</source>
        <translation>Turvallinen selaus otettu käyttöön.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing disabled!</source>
        <translation>Turvallinen selaus poistettu käytöstä!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="155"/>
        <source>Malware detected</source>
        <translation>Haittaohjelma havaittu</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="157"/>
        <source>Attention: this item is related to critical component. Please,repair it manually</source>
        <translation>Huomio: tämä kohde liittyy kriittiseen osaan. Korjaa se käsin</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="158"/>
        <source>Operation blocked</source>
        <translation>Toiminto estetty</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="160"/>
        <source>Suspicious detected</source>
        <translation>Epäilyttävä kohde havaittu</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="161"/>
        <source>Suspicious found in </source>
        <translation>Epäilyttävä kohde löydetty kohteesta </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="180"/>
        <source> found in </source>
        <translation> löydetty kohteesta </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="184"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="215"/>
        <source> detected</source>
        <translation> havaittu</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="185"/>
        <source>Location: %1</source>
        <translation>Sijainti: %1</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="191"/>
        <source>The process &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; has been compromised. A reboot is needed to remove this threat.</source>
        <translation>Prosessi &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; on vaarantunut. Uhan poistaminen vaatii uudelleenkäynnistyksen.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="193"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="194"/>
        <source>Close</source>
        <translation>Sulje</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="216"/>
        <source>Location:</source>
        <translation>Sijainti:</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="219"/>
        <source>Neutralize</source>
        <translation>Poista</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <source>Exclude</source>
        <translation>Ohita</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="355"/>
        <source>A connection to the internet has been established via VPN (%1).</source>
        <translation>Internetyhteys on muodostettu VPN:n kautta (%1).</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="383"/>
        <source>It was not possible to establish a connection with the VPN.</source>
        <translation>VPN-yhteyttä ei voitu muodostaa.</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Unknown</source>
        <translation>Tuntematon</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Not classified</source>
        <translation>Luokittelematon</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Suspicious</source>
        <translation>Epäilyttävä</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Goodware</source>
        <translation>Turvallinen ohjelmisto</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="99"/>
        <source>Damaged</source>
        <translation>Vahingoittunut</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="99"/>
        <source>Malware</source>
        <translation>Haittaohjelma</translation>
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
        <translation>Tietokone on käynnistettävä uudelleen</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="31"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="43"/>
        <source>Restart</source>
        <translation>Käynnistä uudelleen</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="32"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="44"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="54"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="84"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="94"/>
        <source>Later</source>
        <translation>Myöhemmin</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="41"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="61"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="75"/>
        <source>The service is not working properly</source>
        <translation>Palvelu ei toimi oikein</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="51"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="81"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="91"/>
        <source>Your computer is not protected</source>
        <translation>Tietokoneesi ei ole suojattu</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="52"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="92"/>
        <source>Enable the permanent protection</source>
        <translation>Ota jatkuva suojaus käyttöön</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="53"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="93"/>
        <source>Enable now</source>
        <translation>Ota käyttöön nyt</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="62"/>
        <source>Do you want to disable the protection with errors?</source>
        <translation>Haluatko poistaa virheellisen suojauksen käytöstä?</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="63"/>
        <source>Ignore</source>
        <translation>Ohita</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="64"/>
        <source>Disable now</source>
        <translation>Poista käytöstä nyt</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="70"/>
        <source>The kernel module cannot be loaded</source>
        <translation>Ydinmoduulia ei voi ladata</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="82"/>
        <source>Load the kernel module to enable the permanent protection</source>
        <translation>Lataa ydinmoduuli ottaaksesi jatkuvan suojauksen käyttöön</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="83"/>
        <source>Load now</source>
        <translation>Lataa nyt</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="103"/>
        <source>%1 needs access to the disk in order to protect the computer.</source>
        <translation>%1 tarvitsee pääsyn levylle suojatakseen tietokonetta.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="105"/>
        <source>Please open the hard disk access preferences and assign full disk access permissions to the &quot;Halvex&quot; app.</source>
        <translation>Avaa levyn käyttöoikeusasetukset ja anna sovellukselle &quot;Halvex&quot; täysi levyn käyttöoikeus.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="108"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="125"/>
        <source>Open hard disk access preferences...</source>
        <translation>Avaa levyn käyttöoikeusasetukset...</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="118"/>
        <source>%1 needs access to the disk to protect the computer.</source>
        <translation>%1 tarvitsee levyn käyttöoikeuden suojatakseen tietokonetta.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="121"/>
        <source>Please open the hard disk access preferences and grant full disk access to the &quot;%1&quot; application.</source>
        <translation>Avaa levyn käyttöoikeusasetukset ja anna sovellukselle &quot;%1&quot; täysi levyn käyttöoikeus.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="126"/>
        <source>Help on this problem</source>
        <translation>Ohje tähän ongelmaan</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="134"/>
        <source>Your computer is unprotected.</source>
        <translation>Tietokoneesi on suojaamaton.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="136"/>
        <source>A required system extension has been blocked. To resolve the problem, open the Security Preferences panel and allow the &quot;%1&quot; application.</source>
        <translation>Tarvittava järjestelmälaajennus on estetty. Korjaa ongelma avaamalla suojausasetukset ja sallimalla sovellus &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="140"/>
        <source>Open Security Preferences panel</source>
        <translation>Avaa suojausasetukset</translation>
    </message>
</context>
<context>
    <name>Quarantine</name>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="22"/>
        <source>Quarantine - %1</source>
        <translation>Karanteeni - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="122"/>
        <source>YES, CONTINUE</source>
        <translation>KYLLÄ, JATKA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="123"/>
        <source>NO</source>
        <translation>EI</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="168"/>
        <source>Search</source>
        <translation>Hae</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="196"/>
        <source>%1 files moved to quarantine</source>
        <translation>%1 tiedostoa siirretty karanteeniin</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="199"/>
        <source>Virus quarantined:  </source>
        <translation>Virus karanteenissa:  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="213"/>
        <source>%1 files recovered and excluded from analysis</source>
        <translation>%1 tiedostoa palautettu ja jätetty pois tarkistuksesta</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="216"/>
        <source>File recovered:  </source>
        <translation>Tiedosto palautettu:  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="241"/>
        <source>RECOVER FILES</source>
        <translation>PALAUTA TIEDOSTOT</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="244"/>
        <source>%1 RECOMMENDS NOT TO RECOVER THIS FILE</source>
        <translation>%1 SUOSITTELEE, ETTÄ TÄTÄ TIEDOSTOA EI PALAUTETA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="245"/>
        <source>It could be harmful for your computer.</source>
        <translation>Se voi olla haitallinen tietokoneellesi.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="246"/>
        <source>Do you want to ignore the advice and continue?</source>
        <translation>Haluatko ohittaa suosituksen ja jatkaa?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="254"/>
        <source>DELETE FILES</source>
        <translation>POISTA TIEDOSTOT</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="257"/>
        <source>THIS ACTION CANNOT BE UNDONE</source>
        <translation>TÄTÄ TOIMINTOA EI VOI PERUA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="258"/>
        <source>The files will be deleted and it won&apos;t be possible to retrieve them.</source>
        <translation>Tiedostot poistetaan, eikä niitä voi palauttaa.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="259"/>
        <source>Do you want to continue?</source>
        <translation>Haluatko jatkaa?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="267"/>
        <source>RETURN FILES TO QUARANTINE</source>
        <translation>PALAUTA TIEDOSTOT KARANTEENIIN</translation>
    </message>
</context>
<context>
    <name>QuarantineModel</name>
    <message>
        <location filename="../src/models/QuarantineModel.cpp" line="65"/>
        <source>Suspicious</source>
        <translation>Epäilyttävä</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <location filename="../qml/windows/Report.qml" line="22"/>
        <source>Report by %1</source>
        <translation>Raportti: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="140"/>
        <source>Search</source>
        <translation>Hae</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="162"/>
        <source>No available printers</source>
        <translation>Tulostimia ei ole käytettävissä</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>24h</source>
        <translation>24 h</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>Week</source>
        <translation>Viikko</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>Month</source>
        <translation>Kuukausi</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>All</source>
        <translation>Kaikki</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="225"/>
        <source>ISSUE</source>
        <translation>ONGELMA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="240"/>
        <source>DETAILS</source>
        <translation>TIEDOT</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="277"/>
        <source>RESULT</source>
        <translation>TULOS</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="288"/>
        <source>DATE</source>
        <translation>PÄIVÄMÄÄRÄ</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="33"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;ei löytynyt&gt;</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="46"/>
        <source>Operation disinfected</source>
        <translation>Toiminto: puhdistettu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="48"/>
        <source>Operation deleted</source>
        <translation>Toiminto: poistettu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="50"/>
        <source>Operation quarantined</source>
        <translation>Toiminto: karanteenissa</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="52"/>
        <source>Operation restored</source>
        <translation>Toiminto: palautettu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="54"/>
        <source>Operation blocked</source>
        <translation>Toiminto estetty</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="56"/>
        <source>Operation allowed</source>
        <translation>Toiminto sallittu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="156"/>
        <source>URL filtered</source>
        <translation>URL-osoite suodatettu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="157"/>
        <source>Filtered</source>
        <translation>Suodatettu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="159"/>
        <source>Malicious URL detected</source>
        <translation>Haitallinen URL-osoite havaittu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="160"/>
        <source>Malware</source>
        <translation>Haittaohjelma</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="162"/>
        <source>Phish&amp;Fraud URL detected</source>
        <translation>Tietojenkalastelu- tai huijaus-URL havaittu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="163"/>
        <source>Phish&amp;Fraud</source>
        <translation>Tietojenkalastelu ja huijaus</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="167"/>
        <source>Page blocked</source>
        <translation>Sivu estetty</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="177"/>
        <source>Suspicious found in </source>
        <translation>Epäilyttävä kohde löydetty kohteesta </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="179"/>
        <source> found in </source>
        <translation> löydetty kohteesta </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="182"/>
        <source> detected</source>
        <translation> havaittu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="184"/>
        <source>None (OS item)</source>
        <translation>Ei mitään (järjestelmän kohde)</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="188"/>
        <source>Scan</source>
        <translation>Tarkistus</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="194"/>
        <source>Scanning: Critical areas</source>
        <translation>Tarkistetaan: Kriittiset alueet</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="197"/>
        <source>Full scan</source>
        <translation>Täysi tarkistus</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="201"/>
        <source>Rescanning quarantine</source>
        <translation>Tarkistetaan karanteeni uudelleen</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="202"/>
        <source>Scanning: </source>
        <translation>Tarkistetaan: </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="210"/>
        <source>Started</source>
        <translation>Aloitettu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="212"/>
        <source>Finished</source>
        <translation>Valmis</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="214"/>
        <source>Canceled</source>
        <translation>Peruutettu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="218"/>
        <source>Synchronization</source>
        <translation>Synkronointi</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="221"/>
        <source>Synchronized</source>
        <translation>Synkronoitu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="223"/>
        <source>Your protection has synchronized with the cloud against the latest threats</source>
        <translation>Suojauksesi on synkronoitu pilven kanssa uusimpia uhkia vastaan</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="227"/>
        <source>Not synchronized</source>
        <translation>Ei synkronoitu</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="229"/>
        <source>Your protection has not been synchronized with the cloud against the latest threats</source>
        <translation>Suojaustasi ei ole synkronoitu pilven kanssa uusimpia uhkia vastaan</translation>
    </message>
</context>
<context>
    <name>ReportPrinter</name>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="30"/>
        <source>All Time Report</source>
        <translation>Koko ajan raportti</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="32"/>
        <source>Monthly Report</source>
        <translation>Kuukauden raportti</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="34"/>
        <source>Weekly Report</source>
        <translation>Viikon raportti</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="36"/>
        <source>Daily Report</source>
        <translation>Päivän raportti</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="93"/>
        <source>Scan #</source>
        <translation>Tarkistus nro</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="97"/>
        <source>EVENT</source>
        <translation>TAPAHTUMA</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="98"/>
        <source>DETAILS</source>
        <translation>TIEDOT</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="99"/>
        <source>RESULT</source>
        <translation>TULOS</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="100"/>
        <source>DATE</source>
        <translation>PÄIVÄMÄÄRÄ</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="114"/>
        <source>HTML document (*.html)</source>
        <translation>HTML-asiakirja (*.html)</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="115"/>
        <source>Save report</source>
        <translation>Tallenna raportti</translation>
    </message>
</context>
<context>
    <name>SafeNavigationTab</name>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="18"/>
        <source>SAFE BROWSING</source>
        <translation>TURVALLINEN SELAUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="27"/>
        <source>Activate safe browsing</source>
        <translation>Ota turvallinen selaus käyttöön</translation>
    </message>
</context>
<context>
    <name>ScanWindow</name>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="27"/>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <location filename="../qml/windows/ScanWindow.qml" line="102"/>
        <source>STARTING SCAN...</source>
        <translation>ALOITETAAN TARKISTUSTA...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="36"/>
        <source>Scan of %1</source>
        <translation>%1-tarkistus</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="46"/>
        <source>CRITICAL
AREAS</source>
        <translation>KRIITTISET
ALUEET</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="51"/>
        <source>IN
DEPTH</source>
        <translation>PERUS-
TEELLINEN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="54"/>
        <source>MADE
FOR YOU</source>
        <translation>RÄÄTÄLÖITY
SINULLE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <source>CANNOT START SCAN</source>
        <translation>TARKISTUSTA EI VOI ALOITTAA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="92"/>
        <source>SCANNING...</source>
        <translation>TARKISTETAAN...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="94"/>
        <source>SCANNING PAUSED</source>
        <translation>TARKISTUS KESKEYTETTY</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="96"/>
        <source>SCAN COMPLETED</source>
        <translation>TARKISTUS VALMIS</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="98"/>
        <source>SCANNING CANCELED</source>
        <translation>TARKISTUS PERUUTETTU</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="100"/>
        <source>SCAN INTERRUPTED</source>
        <translation>TARKISTUS KESKEYTYI</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="179"/>
        <source>Yes</source>
        <translation>Kyllä</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="180"/>
        <source>No</source>
        <translation>Ei</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="187"/>
        <source>Are you sure you want to stop the scan?</source>
        <translation>Haluatko varmasti pysäyttää tarkistuksen?</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="324"/>
        <source>ALL</source>
        <translation>KAIKKI</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="330"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="354"/>
        <source>THREATS</source>
        <translation>UHAT</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="361"/>
        <source>DETECTED</source>
        <translation>HAVAITTU</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="371"/>
        <source>SEE THE FULL REPORT</source>
        <translation>NÄYTÄ KOKO RAPORTTI</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="412"/>
        <source>Turn off my %1 when all scans finished</source>
        <translation>Sammuta %1, kun kaikki tarkistukset ovat valmiit</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="41"/>
        <source>NO FILE ANALYSED</source>
        <translation>YHTÄÄN TIEDOSTOA EI ANALYSOITU</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="42"/>
        <source>1 FILE ANALYSED</source>
        <translation>1 TIEDOSTO ANALYSOITU</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="43"/>
        <source>%1 FILES ANALYSED</source>
        <translation>%1 TIEDOSTOA ANALYSOITU</translation>
    </message>
</context>
<context>
    <name>ScheduledScan</name>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Sunday</source>
        <translation>Sunnuntai</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Monday</source>
        <translation>Maanantai</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Tuesday</source>
        <translation>Tiistai</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Wednesday</source>
        <translation>Keskiviikko</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Thursday</source>
        <translation>Torstai</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Friday</source>
        <translation>Perjantai</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Saturday</source>
        <translation>Lauantai</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="42"/>
        <source>Scheduled Scanner - %1</source>
        <translation>Ajastettu tarkistus - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="60"/>
        <source>ADD</source>
        <translation>LISÄÄ</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="130"/>
        <source>General</source>
        <translation>Yleiset</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="136"/>
        <source>Exclusions</source>
        <translation>Poikkeukset</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="142"/>
        <source>Advanced</source>
        <translation>Lisäasetukset</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="157"/>
        <source>ACCEPT</source>
        <translation>HYVÄKSY</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="164"/>
        <source>CANCEL</source>
        <translation>PERUUTA</translation>
    </message>
</context>
<context>
    <name>ShutdownDialog</name>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="11"/>
        <source>Computer Shutdown</source>
        <translation>Tietokoneen sammutus</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="14"/>
        <source>Turn off now</source>
        <translation>Sammuta nyt</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="15"/>
        <source>Cancel</source>
        <translation>Peruuta</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="62"/>
        <source>The computer will shutdown in </source>
        <translation>Tietokone sammuu </translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="79"/>
        <source>second(s)</source>
        <translation>sekunti(a)</translation>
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
        <translation>Ota VPN käyttöön, kun %1 käynnistyy uudelleen</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/VPNTab.qml" line="38"/>
        <source>SELECT THE COUNTRY</source>
        <translation>VALITSE MAA</translation>
    </message>
</context>
<context>
    <name>ZaZodizoz</name>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="46"/>
        <source>Generic error.</source>
        <translation>Yleinen virhe.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="62"/>
        <source>ENTER YOUR PASSWORD</source>
        <translation>ANNA SALASANASI</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="73"/>
        <source>The email address is already associated with an account. Please, enter your password.</source>
        <translation>Sähköpostiosoite on jo liitetty tiliin. Anna salasanasi.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="108"/>
        <source>CONNECTING</source>
        <translation>YHDISTETÄÄN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="115"/>
        <source>Please wait while %1 connects.</source>
        <translation>Odota, kun %1 muodostaa yhteyden.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="134"/>
        <source>ERROR!</source>
        <translation>VIRHE!</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="145"/>
        <source>The login could not be completed: %1</source>
        <translation>Kirjautumista ei voitu suorittaa loppuun: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="152"/>
        <source>HELP FOR THIS PROBLEM</source>
        <translation>OHJE TÄHÄN ONGELMAAN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>BACK</source>
        <translation>TAKAISIN</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>CONTINUE</source>
        <translation>JATKA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="180"/>
        <source>CLOSE</source>
        <translation>SULJE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="189"/>
        <source>Problems with your account?</source>
        <translation>Ongelmia tilisi kanssa?</translation>
    </message>
</context>
<context>
    <name>first_start</name>
    <message>
        <location filename="../qml/screens/first_start.qml" line="33"/>
        <source>STARTING FOR THE FIRST TIME AFTER INSTALLATION</source>
        <translation>ENSIMMÄINEN KÄYNNISTYS ASENNUKSEN JÄLKEEN</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="44"/>
        <source>%1 has just been installed and needs some time to check that everything is working properly and your computer is secure.</source>
        <translation>%1 on juuri asennettu, ja se tarvitsee hetken tarkistaakseen, että kaikki toimii oikein ja tietokoneesi on turvassa.</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="63"/>
        <source>This may take a few minutes and will only occur once.</source>
        <translation>Tämä voi kestää muutaman minuutin, ja se tehdään vain kerran.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../qml/main.qml" line="301"/>
        <source>Behavior, ideas and solutions</source>
        <translation>Toiminta, ideat ja ratkaisut</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="306"/>
        <source>Online support</source>
        <translation>Verkkotuki</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="315"/>
        <source>Help</source>
        <translation>Ohje</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="319"/>
        <source>Configuration</source>
        <translation>Asetukset</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="330"/>
        <source>About %1</source>
        <translation>Tietoja: %1</translation>
    </message>
</context>
<context>
    <name>safeNavigation</name>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="74"/>
        <source>SAFE BROWSING</source>
        <translation>TURVALLINEN SELAUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>ACTIVATED</source>
        <translation>KÄYTÖSSÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>NOT ACTIVATED</source>
        <translation>EI KÄYTÖSSÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="106"/>
        <source>Blocked URLs</source>
        <translation>Estetyt URL-osoitteet</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="107"/>
        <source>Malware</source>
        <translation>Haittaohjelma</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="108"/>
        <source>Phishing and fraud</source>
        <translation>Tietojenkalastelu ja huijaukset</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="135"/>
        <source>LAST BLOCKED LINKS</source>
        <translation>VIIMEKSI ESTETYT LINKIT</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="146"/>
        <source>SEE THE FULL REPORT</source>
        <translation>NÄYTÄ KOKO RAPORTTI</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <location filename="../qml/screens/settings.qml" line="13"/>
        <source>GENERAL</source>
        <translation>YLEISET</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="14"/>
        <source>ANTIVIRUS</source>
        <translation>VIRUSTORJUNTA</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="15"/>
        <source>SAFE BROWSING</source>
        <translation>TURVALLINEN SELAUS</translation>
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
        <translation>Päivittäin</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Weekly</source>
        <translation>Viikoittain</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Monthly</source>
        <translation>Kuukausittain</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="84"/>
        <source>New scan</source>
        <translation>Uusi tarkistus</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="214"/>
        <source>ANTIVIRUS</source>
        <translation>VIRUSTORJUNTA</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>ACTIVATED</source>
        <translation>KÄYTÖSSÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>NOT ACTIVATED</source>
        <translation>EI KÄYTÖSSÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="233"/>
        <source>CONFIGURE</source>
        <translation>MÄÄRITÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="278"/>
        <source>Scanned files</source>
        <translation>Tarkistetut tiedostot</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="289"/>
        <source>Blocked threats</source>
        <translation>Estetyt uhat</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="311"/>
        <source>Quarantined files</source>
        <translation>Karanteenissa olevat tiedostot</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="326"/>
        <source>SEE DETAILS</source>
        <translation>NÄYTÄ TIEDOT</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Today</source>
        <translation>Tänään</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Week</source>
        <translation>Viikko</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Month</source>
        <translation>Kuukausi</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Year</source>
        <translation>Vuosi</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="369"/>
        <source>No detections</source>
        <translation>Ei havaintoja</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Virus and Spyware</source>
        <translation>Virukset ja vakoiluohjelmat</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Suspicious</source>
        <translation>Epäilyttävä</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>PUPs</source>
        <translation>PUP-ohjelmat</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Others</source>
        <translation>Muut</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="403"/>
        <source>SEE THE FULL REPORT</source>
        <translation>NÄYTÄ KOKO RAPORTTI</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="427"/>
        <source>Scheduled scans</source>
        <translation>Ajastetut tarkistukset</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="473"/>
        <source>disabled</source>
        <translation>poissa käytöstä</translation>
    </message>
</context>
<context>
    <name>tileBoard</name>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="121"/>
        <source>Analyze Other Items</source>
        <translation>Tarkista muita kohteita</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="122"/>
        <source>Select files and folders to be scanned</source>
        <translation>Valitse tarkistettavat tiedostot ja kansiot</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="123"/>
        <source>START</source>
        <translation>ALOITA</translation>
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
        <translation>YHDISTETÄÄN...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="33"/>
        <location filename="../qml/screens/vpnscreen.qml" line="69"/>
        <source>DISCONNECTING...</source>
        <translation>KATKAISTAAN...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="35"/>
        <source>DISCONNECTED</source>
        <translation>EI YHTEYTTÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="40"/>
        <source>CONNECTED (%1)</source>
        <translation>YHDISTETTY (%1)</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="103"/>
        <source>PROTECT YOUR INTERNET CONNECTION</source>
        <translation>SUOJAA INTERNETYHTEYTESI</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="124"/>
        <source>AN UNEXPECTED ERROR OCCURRED.&lt;br&gt;PLEASE TRY AGAIN LATER.</source>
        <translation>TAPAHTUI ODOTTAMATON VIRHE.&lt;br&gt;YRITÄ MYÖHEMMIN UUDELLEEN.</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="145"/>
        <source>CONFIGURE</source>
        <translation>MÄÄRITÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="187"/>
        <source>UNLIMITED</source>
        <translation>RAJOITTAMATON</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="195"/>
        <source>%1 MB / %2 MB</source>
        <translation>%1 Mt / %2 Mt</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="221"/>
        <source>Data usage</source>
        <translation>Tiedonsiirron käyttö</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="243"/>
        <source>Virtual Server</source>
        <translation>Virtuaalipalvelin</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>LOGIN</source>
        <translation>KIRJAUDU</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>DISCONNECT</source>
        <translation>KATKAISE</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>CONNECT</source>
        <translation>YHDISTÄ</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="280"/>
        <source>How does the VPN protection work?</source>
        <translation>Miten VPN-suojaus toimii?</translation>
    </message>
</context>
</TS>
