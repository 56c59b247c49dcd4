<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>About</name>
    <message>
        <location filename="../qml/windows/About.qml" line="11"/>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="38"/>
        <source>Version: %1</source>
        <translation>Version : %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="44"/>
        <source>Build version: %1</source>
        <translation>Version de build : %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="61"/>
        <source>This program is protected by copyright law. Unauthorised reproduction or distribution of this program, or any part of it, is punishable by law.</source>
        <translation>Ce programme est protégé par la loi sur le droit d&apos;auteur. Toute reproduction ou distribution non autorisée de ce programme, ou d&apos;une partie de celui-ci, est punie par la loi.</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="73"/>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>Advanced</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Scan compressed files</source>
        <translation>Analyser les fichiers compressés</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Detect a virus</source>
        <translation>Détecter les virus</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect Spyware</source>
        <translation>Détecter les logiciels espions</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect hacking tools</source>
        <translation>Détecter les outils de piratage</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect suspects</source>
        <translation>Détecter les éléments suspects</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect unwanted programs (PUP)</source>
        <translation>Détecter les programmes indésirables (PUP)</translation>
    </message>
</context>
<context>
    <name>AntivirusTab</name>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="54"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="196"/>
        <source>Exclusions</source>
        <translation>Exclusions</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="55"/>
        <source>Exclude multiple extensions simultaneously by separating them with &apos;/&apos;</source>
        <translation>Excluez plusieurs extensions à la fois en les séparant par &apos;/&apos;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="56"/>
        <source>Write here extensions to exclude</source>
        <translation>Saisissez ici les extensions à exclure</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="57"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="198"/>
        <source>ADD</source>
        <translation>AJOUTER</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="87"/>
        <source>Pernament protection</source>
        <translation>Protection permanente</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="96"/>
        <source>Activate permanent protection</source>
        <translation>Activer la protection permanente</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="107"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="168"/>
        <source>Scan compressed files</source>
        <translation>Analyser les fichiers compressés</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="114"/>
        <source>Ask before neutralizing a virus</source>
        <translation>Demander avant de neutraliser un virus</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="121"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="175"/>
        <source>Detect unwanted programs</source>
        <translation>Détecter les programmes indésirables</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="133"/>
        <source>Block the execution until have cloud results, a maximum of: </source>
        <translation>Bloquer l&apos;exécution jusqu&apos;aux résultats du cloud, au maximum : </translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="160"/>
        <source>SCANNER UNDER DEMAND</source>
        <translation>ANALYSE À LA DEMANDE</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="180"/>
        <source>EXCLUSIONS</source>
        <translation>EXCLUSIONS</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="186"/>
        <source>Files and folders</source>
        <translation>Fichiers et dossiers</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="197"/>
        <source>Select files and folders to be excluded</source>
        <translation>Sélectionnez les fichiers et dossiers à exclure</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="212"/>
        <source>Extensions</source>
        <translation>Extensions</translation>
    </message>
</context>
<context>
    <name>Community</name>
    <message>
        <location filename="../qml/windows/Community.qml" line="45"/>
        <source>PROTECT YOUR FAMILY</source>
        <translation>PROTÉGEZ VOTRE FAMILLE</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="51"/>
        <source>Let them know about %1 %2.</source>
        <translation>Parlez-leur de %1 %2.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="92"/>
        <source>MORE INFO</source>
        <translation>PLUS D&apos;INFOS</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="100"/>
        <source>FOLLOW US ON</source>
        <translation>SUIVEZ-NOUS SUR</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="108"/>
        <source>Twitter, Facebook, or the official blog of %1 %2.</source>
        <translation>Twitter, Facebook ou le blog officiel de %1 %2.</translation>
    </message>
</context>
<context>
    <name>Exclusions</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="12"/>
        <source>Files and folders</source>
        <translation>Fichiers et dossiers</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="22"/>
        <source>Exclusions</source>
        <translation>Exclusions</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="23"/>
        <source>Select files and folders to be excluded</source>
        <translation>Sélectionnez les fichiers et dossiers à exclure</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="29"/>
        <source>Extensions</source>
        <translation>Extensions</translation>
    </message>
</context>
<context>
    <name>General</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="16"/>
        <source>Activated</source>
        <translation>Activé</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="26"/>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="45"/>
        <source>Periodicity</source>
        <translation>Périodicité</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Daily</source>
        <translation>Quotidien</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Weekly</source>
        <translation>Hebdomadaire</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="54"/>
        <source>Monthly</source>
        <translation>Mensuel</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="92"/>
        <source>Scan</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>Critical areas</source>
        <translation>Zones critiques</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>My entire PC</source>
        <translation>Tout mon PC</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="101"/>
        <source>Other elements</source>
        <translation>Autres éléments</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="117"/>
        <source>Choose elements to analyze</source>
        <translation>Choisir les éléments à analyser</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="118"/>
        <source>Select files and folders to be scanned</source>
        <translation>Sélectionnez les fichiers et dossiers à analyser</translation>
    </message>
</context>
<context>
    <name>GeneralTab</name>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="12"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="41"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="106"/>
        <source>Searching...</source>
        <translation>Recherche...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="23"/>
        <source>Not updated yet</source>
        <translation>Pas encore mis à jour</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="42"/>
        <source>Detecting...</source>
        <translation>Détection...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="43"/>
        <source>Updating...</source>
        <translation>Mise à jour...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="78"/>
        <source>AUTO-UPDATES</source>
        <translation>MISES À JOUR AUTOMATIQUES</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="87"/>
        <source>LAST UPDATED</source>
        <translation>DERNIÈRE MISE À JOUR</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="104"/>
        <source>UPDATE NOW</source>
        <translation>METTRE À JOUR</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="134"/>
        <source>PROXY CONFIGURATION</source>
        <translation>CONFIGURATION DU PROXY</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="143"/>
        <source>Your computer &lt;b&gt;is correctly connected to the internet.&lt;/b&gt;</source>
        <translation>Votre ordinateur &lt;b&gt;est correctement connecté à Internet.&lt;/b&gt;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="144"/>
        <source>Your computer &lt;b&gt;doesn&apos;t seem to have an Internet connection&lt;/b&gt; at the moment.</source>
        <translation>Votre ordinateur &lt;b&gt;ne semble pas disposer d&apos;une connexion Internet&lt;/b&gt; pour le moment.</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="154"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="161"/>
        <source>CHANGE PROXY SETTINGS ...</source>
        <translation>MODIFIER LES PARAMÈTRES DU PROXY ...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="181"/>
        <source>LANGUAGE</source>
        <translation>LANGUE</translation>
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
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>HXCountriesComboBox</name>
    <message>
        <location filename="../qml/components/HXCountriesComboBox.qml" line="18"/>
        <source>Automatic</source>
        <translation>Automatique</translation>
    </message>
</context>
<context>
    <name>HXFileDialog</name>
    <message>
        <location filename="../qml/components/HXFileDialog.qml" line="112"/>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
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
        <translation>ACTION</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="130"/>
        <source>LOCATION</source>
        <translation>EMPLACEMENT</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="151"/>
        <source>DATE</source>
        <translation>DATE</translation>
    </message>
</context>
<context>
    <name>HXSafeNavigationTile</name>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="41"/>
        <source>SAFE BROWSING</source>
        <translation>NAVIGATION SÉCURISÉE</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>ACTIVATED</source>
        <translation>ACTIVÉ</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>NOT ACTIVATED</source>
        <translation>NON ACTIVÉ</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="63"/>
        <source>Malware and fraud</source>
        <translation>Logiciels malveillants et fraude</translation>
    </message>
</context>
<context>
    <name>HXScanTile</name>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="70"/>
        <source>SCAN</source>
        <translation>ANALYSER</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="77"/>
        <source>MY %1 NOW</source>
        <translation>MON %1 MAINTENANT</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="115"/>
        <source>CRITICAL
AREAS</source>
        <translation>ZONES
CRITIQUES</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="116"/>
        <source>Fast and
accurate.
It only takes
a few minutes</source>
        <translation>Rapide et
précise.
Elle ne prend que
quelques minutes</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="129"/>
        <source>IN
DEPTH</source>
        <translation>EN
PROFONDEUR</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="130"/>
        <source>Search
everywhere.
It could last
several hours.</source>
        <translation>Recherche
partout.
Peut durer
plusieurs heures.</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="143"/>
        <source>MADE
FOR YOU</source>
        <translation>SUR
MESURE</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="144"/>
        <source>Select
yourself what
places you would
like to scan</source>
        <translation>Choisissez
vous-même les
emplacements
à analyser</translation>
    </message>
</context>
<context>
    <name>HXStatisticsTileCorporate</name>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="15"/>
        <source>Error were detected in the protection</source>
        <translation>Des erreurs ont été détectées dans la protection</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="26"/>
        <source>The antivirus and advanced protection settings
 are managed by the administrator</source>
        <translation>Les paramètres de l&apos;antivirus et de la protection avancée
 sont gérés par l&apos;administrateur</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="27"/>
        <source>The advanced protection settings are managed
 by the administrator</source>
        <translation>Les paramètres de protection avancée sont gérés
 par l&apos;administrateur</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="67"/>
        <source>Scanned files</source>
        <translation>Fichiers analysés</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="69"/>
        <source>Detected threats</source>
        <translation>Menaces détectées</translation>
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
        <translation>PROTÉGÉ</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="53"/>
        <source>NOT PROTECTED</source>
        <translation>NON PROTÉGÉ</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="60"/>
        <source>Scanned files</source>
        <translation>Fichiers analysés</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="62"/>
        <source>Detected threats</source>
        <translation>Menaces détectées</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="65"/>
        <source>Quarantined files</source>
        <translation>Fichiers en quarantaine</translation>
    </message>
</context>
<context>
    <name>HXSwitchButton</name>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="69"/>
        <source>OFF</source>
        <translation>DÉSACTIVÉ</translation>
    </message>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="70"/>
        <source>ON</source>
        <translation>ACTIVÉ</translation>
    </message>
</context>
<context>
    <name>HXUpdateTile</name>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="68"/>
        <source>LAST UPDATE</source>
        <translation>DERNIÈRE MISE À JOUR</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="76"/>
        <source>Not updated yet</source>
        <translation>Pas encore mis à jour</translation>
    </message>
</context>
<context>
    <name>HXVpnAlert</name>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="10"/>
        <source>You need to enter your credentials to continue using the vpn.</source>
        <translation>Vous devez saisir vos identifiants pour continuer à utiliser le VPN.</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="71"/>
        <source>ERROR CONNECTING THE VPN</source>
        <translation>ERREUR DE CONNEXION AU VPN</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="97"/>
        <source>AUTHENTICATE</source>
        <translation>S&apos;AUTHENTIFIER</translation>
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
        <translation>CONNECTÉ</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXVpnTile.qml" line="56"/>
        <source>DISCONNECTED</source>
        <translation>DÉCONNECTÉ</translation>
    </message>
</context>
<context>
    <name>NotificationCenter</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="46"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;introuvable&gt;</translation>
    </message>
</context>
<context>
    <name>ProxyDialog</name>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="15"/>
        <source>Change Proxy Settings</source>
        <translation>Modifier les paramètres du proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="19"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="20"/>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="51"/>
        <source>Enable proxy</source>
        <translation>Activer le proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="57"/>
        <source>Use the following proxy settings:</source>
        <translation>Utiliser les paramètres de proxy suivants :</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="69"/>
        <source>Proxy:</source>
        <translation>Proxy :</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="82"/>
        <source>Port:</source>
        <translation>Port :</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="99"/>
        <source>User Name:</source>
        <translation>Nom d&apos;utilisateur :</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="109"/>
        <source>Proxy User</source>
        <translation>Utilisateur du proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="114"/>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="125"/>
        <source>Proxy Password</source>
        <translation>Mot de passe du proxy</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="114"/>
        <source>Page blocked</source>
        <translation>Page bloquée</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="115"/>
        <source>URL filtered by administrator</source>
        <translation>URL filtrée par l&apos;administrateur</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="116"/>
        <source>untrusted URL</source>
        <translation>URL non fiable</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="126"/>
        <source>Permanent protection</source>
        <translation>Protection permanente</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection enabled.</source>
        <translation>Protection permanente activée.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection disabled!</source>
        <translation>Protection permanente désactivée !</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="134"/>
        <source>Safe browsing</source>
        <translation>Navigation sécurisée</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing enabled.</source>
        <translation>Navigation sécurisée activée.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing disabled!</source>
        <translation>Navigation sécurisée désactivée !</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="155"/>
        <source>Malware detected</source>
        <translation>Logiciel malveillant détecté</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="157"/>
        <source>Attention: this item is related to critical component. Please,repair it manually</source>
        <translation>Attention : cet élément est lié à un composant critique. Veuillez le réparer manuellement</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="158"/>
        <source>Operation blocked</source>
        <translation>Opération bloquée</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="160"/>
        <source>Suspicious detected</source>
        <translation>Élément suspect détecté</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="161"/>
        <source>Suspicious found in </source>
        <translation>Élément suspect trouvé dans </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="180"/>
        <source> found in </source>
        <translation> trouvé dans </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="184"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="215"/>
        <source> detected</source>
        <translation> détecté</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="185"/>
        <source>Location: %1</source>
        <translation>Emplacement : %1</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="191"/>
        <source>The process &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; has been compromised. A reboot is needed to remove this threat.</source>
        <translation>Le processus &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; a été compromis. Un redémarrage est nécessaire pour supprimer cette menace.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="193"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="194"/>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="216"/>
        <source>Location:</source>
        <translation>Emplacement :</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="219"/>
        <source>Neutralize</source>
        <translation>Neutraliser</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <source>Exclude</source>
        <translation>Exclure</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="355"/>
        <source>A connection to the internet has been established via VPN (%1).</source>
        <translation>Une connexion à Internet a été établie via le VPN (%1).</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="383"/>
        <source>It was not possible to establish a connection with the VPN.</source>
        <translation>Impossible d&apos;établir une connexion avec le VPN.</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Not classified</source>
        <translation>Non classé</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Suspicious</source>
        <translation>Suspect</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Goodware</source>
        <translation>Logiciel sain</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="99"/>
        <source>Damaged</source>
        <translation>Endommagé</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="99"/>
        <source>Malware</source>
        <translation>Logiciel malveillant</translation>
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
        <translation>Vous devez redémarrer l&apos;ordinateur</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="31"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="43"/>
        <source>Restart</source>
        <translation>Redémarrer</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="32"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="44"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="54"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="84"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="94"/>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="41"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="61"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="75"/>
        <source>The service is not working properly</source>
        <translation>Le service ne fonctionne pas correctement</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="51"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="81"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="91"/>
        <source>Your computer is not protected</source>
        <translation>Votre ordinateur n&apos;est pas protégé</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="52"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="92"/>
        <source>Enable the permanent protection</source>
        <translation>Activez la protection permanente</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="53"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="93"/>
        <source>Enable now</source>
        <translation>Activer maintenant</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="62"/>
        <source>Do you want to disable the protection with errors?</source>
        <translation>Voulez-vous désactiver la protection en erreur ?</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="63"/>
        <source>Ignore</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="64"/>
        <source>Disable now</source>
        <translation>Désactiver maintenant</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="70"/>
        <source>The kernel module cannot be loaded</source>
        <translation>Impossible de charger le module noyau</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="82"/>
        <source>Load the kernel module to enable the permanent protection</source>
        <translation>Chargez le module noyau pour activer la protection permanente</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="83"/>
        <source>Load now</source>
        <translation>Charger maintenant</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="103"/>
        <source>%1 needs access to the disk in order to protect the computer.</source>
        <translation>%1 a besoin d&apos;accéder au disque pour protéger l&apos;ordinateur.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="105"/>
        <source>Please open the hard disk access preferences and assign full disk access permissions to the &quot;Halvex&quot; app.</source>
        <translation>Ouvrez les préférences d&apos;accès au disque et accordez à l&apos;app &quot;Halvex&quot; l&apos;accès complet au disque.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="108"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="125"/>
        <source>Open hard disk access preferences...</source>
        <translation>Ouvrir les préférences d&apos;accès au disque...</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="118"/>
        <source>%1 needs access to the disk to protect the computer.</source>
        <translation>%1 doit accéder au disque pour protéger l&apos;ordinateur.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="121"/>
        <source>Please open the hard disk access preferences and grant full disk access to the &quot;%1&quot; application.</source>
        <translation>Ouvrez les préférences d&apos;accès au disque et accordez l&apos;accès complet au disque à l&apos;application &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="126"/>
        <source>Help on this problem</source>
        <translation>Aide sur ce problème</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="134"/>
        <source>Your computer is unprotected.</source>
        <translation>Votre ordinateur n&apos;est pas protégé.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="136"/>
        <source>A required system extension has been blocked. To resolve the problem, open the Security Preferences panel and allow the &quot;%1&quot; application.</source>
        <translation>Une extension système requise a été bloquée. Pour résoudre le problème, ouvrez le panneau des préférences de sécurité et autorisez l&apos;application &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="140"/>
        <source>Open Security Preferences panel</source>
        <translation>Ouvrir le panneau des préférences de sécurité</translation>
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
        <translation>OUI, CONTINUER</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="123"/>
        <source>NO</source>
        <translation>NON</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="168"/>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="196"/>
        <source>%1 files moved to quarantine</source>
        <translation>%1 fichiers placés en quarantaine</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="199"/>
        <source>Virus quarantined:  </source>
        <translation>Virus en quarantaine :  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="213"/>
        <source>%1 files recovered and excluded from analysis</source>
        <translation>%1 fichiers restaurés et exclus de l&apos;analyse</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="216"/>
        <source>File recovered:  </source>
        <translation>Fichier restauré :  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="241"/>
        <source>RECOVER FILES</source>
        <translation>RESTAURER LES FICHIERS</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="244"/>
        <source>%1 RECOMMENDS NOT TO RECOVER THIS FILE</source>
        <translation>%1 RECOMMANDE DE NE PAS RESTAURER CE FICHIER</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="245"/>
        <source>It could be harmful for your computer.</source>
        <translation>Cela pourrait nuire à votre ordinateur.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="246"/>
        <source>Do you want to ignore the advice and continue?</source>
        <translation>Voulez-vous ignorer le conseil et continuer ?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="254"/>
        <source>DELETE FILES</source>
        <translation>SUPPRIMER LES FICHIERS</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="257"/>
        <source>THIS ACTION CANNOT BE UNDONE</source>
        <translation>CETTE ACTION EST IRRÉVERSIBLE</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="258"/>
        <source>The files will be deleted and it won&apos;t be possible to retrieve them.</source>
        <translation>Les fichiers seront supprimés et ne pourront pas être récupérés.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="259"/>
        <source>Do you want to continue?</source>
        <translation>Voulez-vous continuer ?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="267"/>
        <source>RETURN FILES TO QUARANTINE</source>
        <translation>REMETTRE LES FICHIERS EN QUARANTAINE</translation>
    </message>
</context>
<context>
    <name>QuarantineModel</name>
    <message>
        <location filename="../src/models/QuarantineModel.cpp" line="65"/>
        <source>Suspicious</source>
        <translation>Suspect</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <location filename="../qml/windows/Report.qml" line="22"/>
        <source>Report by %1</source>
        <translation>Rapport de %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="140"/>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="162"/>
        <source>No available printers</source>
        <translation>Aucune imprimante disponible</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>24h</source>
        <translation>24 h</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>Week</source>
        <translation>Semaine</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>Month</source>
        <translation>Mois</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>All</source>
        <translation>Tout</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="225"/>
        <source>ISSUE</source>
        <translation>PROBLÈME</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="240"/>
        <source>DETAILS</source>
        <translation>DÉTAILS</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="277"/>
        <source>RESULT</source>
        <translation>RÉSULTAT</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="288"/>
        <source>DATE</source>
        <translation>DATE</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="33"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;introuvable&gt;</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="46"/>
        <source>Operation disinfected</source>
        <translation>Opération : désinfecté</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="48"/>
        <source>Operation deleted</source>
        <translation>Opération : supprimé</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="50"/>
        <source>Operation quarantined</source>
        <translation>Opération : en quarantaine</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="52"/>
        <source>Operation restored</source>
        <translation>Opération : restauré</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="54"/>
        <source>Operation blocked</source>
        <translation>Opération bloquée</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="56"/>
        <source>Operation allowed</source>
        <translation>Opération autorisée</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="156"/>
        <source>URL filtered</source>
        <translation>URL filtrée</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="157"/>
        <source>Filtered</source>
        <translation>Filtré</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="159"/>
        <source>Malicious URL detected</source>
        <translation>URL malveillante détectée</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="160"/>
        <source>Malware</source>
        <translation>Logiciel malveillant</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="162"/>
        <source>Phish&amp;Fraud URL detected</source>
        <translation>URL d&apos;hameçonnage ou de fraude détectée</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="163"/>
        <source>Phish&amp;Fraud</source>
        <translation>Hameçonnage et fraude</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="167"/>
        <source>Page blocked</source>
        <translation>Page bloquée</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="177"/>
        <source>Suspicious found in </source>
        <translation>Élément suspect trouvé dans </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="179"/>
        <source> found in </source>
        <translation> trouvé dans </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="182"/>
        <source> detected</source>
        <translation> détecté</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="184"/>
        <source>None (OS item)</source>
        <translation>Aucune (élément du système)</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="188"/>
        <source>Scan</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="194"/>
        <source>Scanning: Critical areas</source>
        <translation>Analyse de : Zones critiques</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="197"/>
        <source>Full scan</source>
        <translation>Analyse complète</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="201"/>
        <source>Rescanning quarantine</source>
        <translation>Nouvelle analyse de la quarantaine</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="202"/>
        <source>Scanning: </source>
        <translation>Analyse de : </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="210"/>
        <source>Started</source>
        <translation>Démarré</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="212"/>
        <source>Finished</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="214"/>
        <source>Canceled</source>
        <translation>Annulé</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="218"/>
        <source>Synchronization</source>
        <translation>Synchronisation</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="221"/>
        <source>Synchronized</source>
        <translation>Synchronisé</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="223"/>
        <source>Your protection has synchronized with the cloud against the latest threats</source>
        <translation>Votre protection s&apos;est synchronisée avec le cloud contre les dernières menaces</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="227"/>
        <source>Not synchronized</source>
        <translation>Non synchronisé</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="229"/>
        <source>Your protection has not been synchronized with the cloud against the latest threats</source>
        <translation>Votre protection n&apos;a pas été synchronisée avec le cloud contre les dernières menaces</translation>
    </message>
</context>
<context>
    <name>ReportPrinter</name>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="30"/>
        <source>All Time Report</source>
        <translation>Rapport complet</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="32"/>
        <source>Monthly Report</source>
        <translation>Rapport mensuel</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="34"/>
        <source>Weekly Report</source>
        <translation>Rapport hebdomadaire</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="36"/>
        <source>Daily Report</source>
        <translation>Rapport quotidien</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="93"/>
        <source>Scan #</source>
        <translation>Analyse n°</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="97"/>
        <source>EVENT</source>
        <translation>ÉVÉNEMENT</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="98"/>
        <source>DETAILS</source>
        <translation>DÉTAILS</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="99"/>
        <source>RESULT</source>
        <translation>RÉSULTAT</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="100"/>
        <source>DATE</source>
        <translation>DATE</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="114"/>
        <source>HTML document (*.html)</source>
        <translation>Document HTML (*.html)</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="115"/>
        <source>Save report</source>
        <translation>Enregistrer le rapport</translation>
    </message>
</context>
<context>
    <name>SafeNavigationTab</name>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="18"/>
        <source>SAFE BROWSING</source>
        <translation>NAVIGATION SÉCURISÉE</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="27"/>
        <source>Activate safe browsing</source>
        <translation>Activer la navigation sécurisée</translation>
    </message>
</context>
<context>
    <name>ScanWindow</name>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="27"/>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <location filename="../qml/windows/ScanWindow.qml" line="102"/>
        <source>STARTING SCAN...</source>
        <translation>DÉMARRAGE DE L&apos;ANALYSE...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="36"/>
        <source>Scan of %1</source>
        <translation>Analyse de %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="46"/>
        <source>CRITICAL
AREAS</source>
        <translation>ZONES
CRITIQUES</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="51"/>
        <source>IN
DEPTH</source>
        <translation>EN
PROFONDEUR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="54"/>
        <source>MADE
FOR YOU</source>
        <translation>SUR
MESURE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <source>CANNOT START SCAN</source>
        <translation>IMPOSSIBLE DE LANCER L&apos;ANALYSE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="92"/>
        <source>SCANNING...</source>
        <translation>ANALYSE EN COURS...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="94"/>
        <source>SCANNING PAUSED</source>
        <translation>ANALYSE EN PAUSE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="96"/>
        <source>SCAN COMPLETED</source>
        <translation>ANALYSE TERMINÉE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="98"/>
        <source>SCANNING CANCELED</source>
        <translation>ANALYSE ANNULÉE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="100"/>
        <source>SCAN INTERRUPTED</source>
        <translation>ANALYSE INTERROMPUE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="179"/>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="180"/>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="187"/>
        <source>Are you sure you want to stop the scan?</source>
        <translation>Voulez-vous vraiment arrêter l&apos;analyse ?</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="324"/>
        <source>ALL</source>
        <translation>TOUT</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="330"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="354"/>
        <source>THREATS</source>
        <translation>MENACES</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="361"/>
        <source>DETECTED</source>
        <translation>DÉTECTÉ</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="371"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VOIR LE RAPPORT COMPLET</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="412"/>
        <source>Turn off my %1 when all scans finished</source>
        <translation>Éteindre mon %1 à la fin de toutes les analyses</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="41"/>
        <source>NO FILE ANALYSED</source>
        <translation>AUCUN FICHIER ANALYSÉ</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="42"/>
        <source>1 FILE ANALYSED</source>
        <translation>1 FICHIER ANALYSÉ</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="43"/>
        <source>%1 FILES ANALYSED</source>
        <translation>%1 FICHIERS ANALYSÉS</translation>
    </message>
</context>
<context>
    <name>ScheduledScan</name>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Sunday</source>
        <translation>Dimanche</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Monday</source>
        <translation>Lundi</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Tuesday</source>
        <translation>Mardi</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Wednesday</source>
        <translation>Mercredi</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Thursday</source>
        <translation>Jeudi</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Friday</source>
        <translation>Vendredi</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Saturday</source>
        <translation>Samedi</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="42"/>
        <source>Scheduled Scanner - %1</source>
        <translation>Analyse planifiée - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="60"/>
        <source>ADD</source>
        <translation>AJOUTER</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="130"/>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="136"/>
        <source>Exclusions</source>
        <translation>Exclusions</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="142"/>
        <source>Advanced</source>
        <translation>Avancé</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="157"/>
        <source>ACCEPT</source>
        <translation>ACCEPTER</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="164"/>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
</context>
<context>
    <name>ShutdownDialog</name>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="11"/>
        <source>Computer Shutdown</source>
        <translation>Arrêt de l&apos;ordinateur</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="14"/>
        <source>Turn off now</source>
        <translation>Éteindre maintenant</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="15"/>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="62"/>
        <source>The computer will shutdown in </source>
        <translation>L&apos;ordinateur s&apos;éteindra dans </translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="79"/>
        <source>second(s)</source>
        <translation>seconde(s)</translation>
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
        <translation>Activer le VPN après le redémarrage de mon %1</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/VPNTab.qml" line="38"/>
        <source>SELECT THE COUNTRY</source>
        <translation>SÉLECTIONNEZ LE PAYS</translation>
    </message>
</context>
<context>
    <name>ZaZodizoz</name>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="46"/>
        <source>Generic error.</source>
        <translation>Erreur générique.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="62"/>
        <source>ENTER YOUR PASSWORD</source>
        <translation>SAISISSEZ VOTRE MOT DE PASSE</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="73"/>
        <source>The email address is already associated with an account. Please, enter your password.</source>
        <translation>L&apos;adresse e-mail est déjà associée à un compte. Veuillez saisir votre mot de passe.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="108"/>
        <source>CONNECTING</source>
        <translation>CONNEXION</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="115"/>
        <source>Please wait while %1 connects.</source>
        <translation>Veuillez patienter pendant la connexion de %1.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="134"/>
        <source>ERROR!</source>
        <translation>ERREUR !</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="145"/>
        <source>The login could not be completed: %1</source>
        <translation>La connexion n&apos;a pas pu aboutir : %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="152"/>
        <source>HELP FOR THIS PROBLEM</source>
        <translation>AIDE SUR CE PROBLÈME</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>BACK</source>
        <translation>RETOUR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>CONTINUE</source>
        <translation>CONTINUER</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="180"/>
        <source>CLOSE</source>
        <translation>FERMER</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="189"/>
        <source>Problems with your account?</source>
        <translation>Un problème avec votre compte ?</translation>
    </message>
</context>
<context>
    <name>first_start</name>
    <message>
        <location filename="../qml/screens/first_start.qml" line="33"/>
        <source>STARTING FOR THE FIRST TIME AFTER INSTALLATION</source>
        <translation>PREMIER DÉMARRAGE APRÈS L&apos;INSTALLATION</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="44"/>
        <source>%1 has just been installed and needs some time to check that everything is working properly and your computer is secure.</source>
        <translation>%1 vient d&apos;être installé et a besoin d&apos;un peu de temps pour vérifier que tout fonctionne correctement et que votre ordinateur est sécurisé.</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="63"/>
        <source>This may take a few minutes and will only occur once.</source>
        <translation>Cela peut prendre quelques minutes et n&apos;aura lieu qu&apos;une seule fois.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../qml/main.qml" line="301"/>
        <source>Behavior, ideas and solutions</source>
        <translation>Comportement, idées et solutions</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="306"/>
        <source>Online support</source>
        <translation>Assistance en ligne</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="315"/>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="319"/>
        <source>Configuration</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="330"/>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
</context>
<context>
    <name>safeNavigation</name>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="74"/>
        <source>SAFE BROWSING</source>
        <translation>NAVIGATION SÉCURISÉE</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>ACTIVATED</source>
        <translation>ACTIVÉ</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>NOT ACTIVATED</source>
        <translation>NON ACTIVÉ</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="106"/>
        <source>Blocked URLs</source>
        <translation>URL bloquées</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="107"/>
        <source>Malware</source>
        <translation>Logiciel malveillant</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="108"/>
        <source>Phishing and fraud</source>
        <translation>Hameçonnage et fraude</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="135"/>
        <source>LAST BLOCKED LINKS</source>
        <translation>DERNIERS LIENS BLOQUÉS</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="146"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VOIR LE RAPPORT COMPLET</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <location filename="../qml/screens/settings.qml" line="13"/>
        <source>GENERAL</source>
        <translation>GÉNÉRAL</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="14"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="15"/>
        <source>SAFE BROWSING</source>
        <translation>NAVIGATION SÉCURISÉE</translation>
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
        <translation>Quotidien</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Weekly</source>
        <translation>Hebdomadaire</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Monthly</source>
        <translation>Mensuel</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="84"/>
        <source>New scan</source>
        <translation>Nouvelle analyse</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="214"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>ACTIVATED</source>
        <translation>ACTIVÉ</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>NOT ACTIVATED</source>
        <translation>NON ACTIVÉ</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="233"/>
        <source>CONFIGURE</source>
        <translation>CONFIGURER</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="278"/>
        <source>Scanned files</source>
        <translation>Fichiers analysés</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="289"/>
        <source>Blocked threats</source>
        <translation>Menaces bloquées</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="311"/>
        <source>Quarantined files</source>
        <translation>Fichiers en quarantaine</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="326"/>
        <source>SEE DETAILS</source>
        <translation>VOIR LES DÉTAILS</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Today</source>
        <translation>Aujourd&apos;hui</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Week</source>
        <translation>Semaine</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Month</source>
        <translation>Mois</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Year</source>
        <translation>Année</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="369"/>
        <source>No detections</source>
        <translation>Aucune détection</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Virus and Spyware</source>
        <translation>Virus et logiciels espions</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Suspicious</source>
        <translation>Suspect</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>PUPs</source>
        <translation>PUP</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Others</source>
        <translation>Autres</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="403"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VOIR LE RAPPORT COMPLET</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="427"/>
        <source>Scheduled scans</source>
        <translation>Analyses planifiées</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="473"/>
        <source>disabled</source>
        <translation>désactivé</translation>
    </message>
</context>
<context>
    <name>tileBoard</name>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="121"/>
        <source>Analyze Other Items</source>
        <translation>Analyser d&apos;autres éléments</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="122"/>
        <source>Select files and folders to be scanned</source>
        <translation>Sélectionnez les fichiers et dossiers à analyser</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="123"/>
        <source>START</source>
        <translation>DÉMARRER</translation>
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
        <translation>CONNEXION...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="33"/>
        <location filename="../qml/screens/vpnscreen.qml" line="69"/>
        <source>DISCONNECTING...</source>
        <translation>DÉCONNEXION...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="35"/>
        <source>DISCONNECTED</source>
        <translation>DÉCONNECTÉ</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="40"/>
        <source>CONNECTED (%1)</source>
        <translation>CONNECTÉ (%1)</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="103"/>
        <source>PROTECT YOUR INTERNET CONNECTION</source>
        <translation>PROTÉGEZ VOTRE CONNEXION INTERNET</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="124"/>
        <source>AN UNEXPECTED ERROR OCCURRED.&lt;br&gt;PLEASE TRY AGAIN LATER.</source>
        <translation>UNE ERREUR INATTENDUE S&apos;EST PRODUITE.&lt;br&gt;VEUILLEZ RÉESSAYER PLUS TARD.</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="145"/>
        <source>CONFIGURE</source>
        <translation>CONFIGURER</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="187"/>
        <source>UNLIMITED</source>
        <translation>ILLIMITÉ</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="195"/>
        <source>%1 MB / %2 MB</source>
        <translation>%1 Mo / %2 Mo</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="221"/>
        <source>Data usage</source>
        <translation>Consommation de données</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="243"/>
        <source>Virtual Server</source>
        <translation>Serveur virtuel</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>LOGIN</source>
        <translation>CONNEXION</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>DISCONNECT</source>
        <translation>DÉCONNECTER</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>CONNECT</source>
        <translation>CONNECTER</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="280"/>
        <source>How does the VPN protection work?</source>
        <translation>Comment fonctionne la protection VPN ?</translation>
    </message>
</context>
</TS>
