<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>About</name>
    <message>
        <location filename="../qml/windows/About.qml" line="11"/>
        <source>About %1</source>
        <translation>Acerca de %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="38"/>
        <source>Version: %1</source>
        <translation>Versión: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="44"/>
        <source>Build version: %1</source>
        <translation>Versión de compilación: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="61"/>
        <source>This program is protected by copyright law. Unauthorised reproduction or distribution of this program, or any part of it, is punishable by law.</source>
        <translation>Este programa está protegido por las leyes de derechos de autor. La reproducción o distribución no autorizada de este programa, o de cualquier parte del mismo, está penada por la ley.</translation>
    </message>
    <message>
        <location filename="../qml/windows/About.qml" line="73"/>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>Advanced</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Scan compressed files</source>
        <translation>Analizar archivos comprimidos</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="12"/>
        <source>Detect a virus</source>
        <translation>Detectar virus</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect Spyware</source>
        <translation>Detectar spyware</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="13"/>
        <source>Detect hacking tools</source>
        <translation>Detectar herramientas de hacking</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect suspects</source>
        <translation>Detectar sospechosos</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Advanced.qml" line="14"/>
        <source>Detect unwanted programs (PUP)</source>
        <translation>Detectar programas no deseados (PUP)</translation>
    </message>
</context>
<context>
    <name>AntivirusTab</name>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="54"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="196"/>
        <source>Exclusions</source>
        <translation>Exclusiones</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="55"/>
        <source>Exclude multiple extensions simultaneously by separating them with &apos;/&apos;</source>
        <translation>Excluya varias extensiones a la vez separándolas con &apos;/&apos;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="56"/>
        <source>Write here extensions to exclude</source>
        <translation>Escriba aquí las extensiones que desea excluir</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="57"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="198"/>
        <source>ADD</source>
        <translation>AÑADIR</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="87"/>
        <source>Pernament protection</source>
        <translation>Protección permanente</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="96"/>
        <source>Activate permanent protection</source>
        <translation>Activar la protección permanente</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="107"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="168"/>
        <source>Scan compressed files</source>
        <translation>Analizar archivos comprimidos</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="114"/>
        <source>Ask before neutralizing a virus</source>
        <translation>Preguntar antes de neutralizar un virus</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="121"/>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="175"/>
        <source>Detect unwanted programs</source>
        <translation>Detectar programas no deseados</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="133"/>
        <source>Block the execution until have cloud results, a maximum of: </source>
        <translation>Bloquear la ejecución hasta tener los resultados de la nube, un máximo de: </translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="160"/>
        <source>SCANNER UNDER DEMAND</source>
        <translation>ANÁLISIS BAJO DEMANDA</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="180"/>
        <source>EXCLUSIONS</source>
        <translation>EXCLUSIONES</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="186"/>
        <source>Files and folders</source>
        <translation>Archivos y carpetas</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="197"/>
        <source>Select files and folders to be excluded</source>
        <translation>Seleccione los archivos y carpetas que desea excluir</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/AntivirusTab.qml" line="212"/>
        <source>Extensions</source>
        <translation>Extensiones</translation>
    </message>
</context>
<context>
    <name>Community</name>
    <message>
        <location filename="../qml/windows/Community.qml" line="45"/>
        <source>PROTECT YOUR FAMILY</source>
        <translation>PROTEJA A SU FAMILIA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="51"/>
        <source>Let them know about %1 %2.</source>
        <translation>Cuénteles lo que es %1 %2.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="92"/>
        <source>MORE INFO</source>
        <translation>MÁS INFORMACIÓN</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="100"/>
        <source>FOLLOW US ON</source>
        <translation>SÍGUENOS EN</translation>
    </message>
    <message>
        <location filename="../qml/windows/Community.qml" line="108"/>
        <source>Twitter, Facebook, or the official blog of %1 %2.</source>
        <translation>Twitter, Facebook o el blog oficial de %1 %2.</translation>
    </message>
</context>
<context>
    <name>Exclusions</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="12"/>
        <source>Files and folders</source>
        <translation>Archivos y carpetas</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="22"/>
        <source>Exclusions</source>
        <translation>Exclusiones</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="23"/>
        <source>Select files and folders to be excluded</source>
        <translation>Seleccione los archivos y carpetas que desea excluir</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/Exclusions.qml" line="29"/>
        <source>Extensions</source>
        <translation>Extensiones</translation>
    </message>
</context>
<context>
    <name>General</name>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="16"/>
        <source>Activated</source>
        <translation>Activado</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="26"/>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="45"/>
        <source>Periodicity</source>
        <translation>Periodicidad</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Daily</source>
        <translation>Diario</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="53"/>
        <source>Weekly</source>
        <translation>Semanal</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="54"/>
        <source>Monthly</source>
        <translation>Mensual</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="92"/>
        <source>Scan</source>
        <translation>Análisis</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>Critical areas</source>
        <translation>Áreas críticas</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="100"/>
        <source>My entire PC</source>
        <translation>Todo mi PC</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="101"/>
        <source>Other elements</source>
        <translation>Otros elementos</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="117"/>
        <source>Choose elements to analyze</source>
        <translation>Elija los elementos que desea analizar</translation>
    </message>
    <message>
        <location filename="../qml/windows/schedScanTabs/General.qml" line="118"/>
        <source>Select files and folders to be scanned</source>
        <translation>Seleccione los archivos y carpetas que desea analizar</translation>
    </message>
</context>
<context>
    <name>GeneralTab</name>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="78"/>
        <source>AUTO-UPDATES</source>
        <translation>ACTUALIZACIONES AUTOMÁTICAS</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="87"/>
        <source>LAST UPDATED</source>
        <translation>ÚLTIMA ACTUALIZACIÓN</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="23"/>
        <source>Not updated yet</source>
        <translation>Aún no actualizado</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="104"/>
        <source>UPDATE NOW</source>
        <translation>ACTUALIZAR AHORA</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="12"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="41"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="106"/>
        <source>Searching...</source>
        <translation>Buscando...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="42"/>
        <source>Detecting...</source>
        <translation>Detectando...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="43"/>
        <source>Updating...</source>
        <translation>Actualizando...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="134"/>
        <source>PROXY CONFIGURATION</source>
        <translation>CONFIGURACIÓN DEL PROXY</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="143"/>
        <source>Your computer &lt;b&gt;is correctly connected to the internet.&lt;/b&gt;</source>
        <translation>Su equipo &lt;b&gt;está correctamente conectado a Internet.&lt;/b&gt;</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="144"/>
        <source>Your computer &lt;b&gt;doesn&apos;t seem to have an Internet connection&lt;/b&gt; at the moment.</source>
        <translation>Parece que su equipo &lt;b&gt;no tiene conexión a Internet&lt;/b&gt; en este momento.</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="154"/>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="161"/>
        <source>CHANGE PROXY SETTINGS ...</source>
        <translation>CAMBIAR LA CONFIGURACIÓN DEL PROXY ...</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/GeneralTab.qml" line="181"/>
        <source>LANGUAGE</source>
        <translation>IDIOMA</translation>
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
        <translation>ACEPTAR</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXConfirmDialog.qml" line="10"/>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>HXCountriesComboBox</name>
    <message>
        <location filename="../qml/components/HXCountriesComboBox.qml" line="18"/>
        <source>Automatic</source>
        <translation>Automático</translation>
    </message>
</context>
<context>
    <name>HXFileDialog</name>
    <message>
        <location filename="../qml/components/HXFileDialog.qml" line="112"/>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
</context>
<context>
    <name>HXInfoDialog</name>
    <message>
        <location filename="../qml/windows/HXInfoDialog.qml" line="29"/>
        <source>Ok</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>HXQurantineTableView</name>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="83"/>
        <source>ACTION</source>
        <translation>ACCIÓN</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="130"/>
        <source>LOCATION</source>
        <translation>UBICACIÓN</translation>
    </message>
    <message>
        <location filename="../qml/components/HXQurantineTableView.qml" line="151"/>
        <source>DATE</source>
        <translation>FECHA</translation>
    </message>
</context>
<context>
    <name>HXSafeNavigationTile</name>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="41"/>
        <source>SAFE BROWSING</source>
        <translation>NAVEGACIÓN SEGURA</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>ACTIVATED</source>
        <translation>ACTIVADO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="50"/>
        <source>NOT ACTIVATED</source>
        <translation>NO ACTIVADO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXSafeNavigationTile.qml" line="63"/>
        <source>Malware and fraud</source>
        <translation>Malware y fraude</translation>
    </message>
</context>
<context>
    <name>HXScanTile</name>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="70"/>
        <source>SCAN</source>
        <translation>ANALIZAR</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="77"/>
        <source>MY %1 NOW</source>
        <translation>MI %1 AHORA</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="115"/>
        <source>CRITICAL
AREAS</source>
        <translation>ÁREAS
CRÍTICAS</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="116"/>
        <source>Fast and
accurate.
It only takes
a few minutes</source>
        <translation>Rápido y
preciso.
Solo tarda
unos minutos</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="129"/>
        <source>IN
DEPTH</source>
        <translation>EN
PROFUNDIDAD</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="130"/>
        <source>Search
everywhere.
It could last
several hours.</source>
        <translation>Busca
en todo.
Puede durar
varias horas.</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="143"/>
        <source>MADE
FOR YOU</source>
        <translation>A TU
MEDIDA</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXScanTile.qml" line="144"/>
        <source>Select
yourself what
places you would
like to scan</source>
        <translation>Seleccione
usted mismo
qué lugares
desea analizar</translation>
    </message>
</context>
<context>
    <name>HXStatisticsTileCorporate</name>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="15"/>
        <source>Error were detected in the protection</source>
        <translation>Se han detectado errores en la protección</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="26"/>
        <source>The antivirus and advanced protection settings
 are managed by the administrator</source>
        <translation>La configuración del antivirus y de la protección avanzada
 la gestiona el administrador</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="27"/>
        <source>The advanced protection settings are managed
 by the administrator</source>
        <translation>La configuración de protección avanzada la gestiona
 el administrador</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Ok</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="30"/>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="67"/>
        <source>Scanned files</source>
        <translation>Archivos analizados</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileCorporate.qml" line="69"/>
        <source>Detected threats</source>
        <translation>Amenazas detectadas</translation>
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
        <translation>PROTEGIDO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="53"/>
        <source>NOT PROTECTED</source>
        <translation>NO PROTEGIDO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="60"/>
        <source>Scanned files</source>
        <translation>Archivos analizados</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="62"/>
        <source>Detected threats</source>
        <translation>Amenazas detectadas</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXStatisticsTileRetail.qml" line="65"/>
        <source>Quarantined files</source>
        <translation>Archivos en cuarentena</translation>
    </message>
</context>
<context>
    <name>HXSwitchButton</name>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="69"/>
        <source>OFF</source>
        <translation>DESACTIVADO</translation>
    </message>
    <message>
        <location filename="../qml/components/HXSwitchButton.qml" line="70"/>
        <source>ON</source>
        <translation>ACTIVADO</translation>
    </message>
</context>
<context>
    <name>HXUpdateTile</name>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="68"/>
        <source>LAST UPDATE</source>
        <translation>ÚLTIMA ACTUALIZACIÓN</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXUpdateTile.qml" line="76"/>
        <source>Not updated yet</source>
        <translation>Aún no actualizado</translation>
    </message>
</context>
<context>
    <name>HXVpnAlert</name>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="10"/>
        <source>You need to enter your credentials to continue using the vpn.</source>
        <translation>Debe introducir sus credenciales para seguir usando la VPN.</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="71"/>
        <source>ERROR CONNECTING THE VPN</source>
        <translation>ERROR AL CONECTAR LA VPN</translation>
    </message>
    <message>
        <location filename="../qml/windows/HXVpnAlert.qml" line="97"/>
        <source>AUTHENTICATE</source>
        <translation>AUTENTICAR</translation>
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
        <translation>CONECTADO</translation>
    </message>
    <message>
        <location filename="../qml/components/tiles/HXVpnTile.qml" line="56"/>
        <source>DISCONNECTED</source>
        <translation>DESCONECTADO</translation>
    </message>
</context>
<context>
    <name>NotificationCenter</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="46"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;no encontrado&gt;</translation>
    </message>
</context>
<context>
    <name>ProxyDialog</name>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="15"/>
        <source>Change Proxy Settings</source>
        <translation>Cambiar la configuración del proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="19"/>
        <source>OK</source>
        <translation>ACEPTAR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="20"/>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="51"/>
        <source>Enable proxy</source>
        <translation>Activar proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="57"/>
        <source>Use the following proxy settings:</source>
        <translation>Usar la siguiente configuración de proxy:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="69"/>
        <source>Proxy:</source>
        <translation>Proxy:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="82"/>
        <source>Port:</source>
        <translation>Puerto:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="99"/>
        <source>User Name:</source>
        <translation>Nombre de usuario:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="109"/>
        <source>Proxy User</source>
        <translation>Usuario del proxy</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="114"/>
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message>
        <location filename="../qml/windows/ProxyDialog.qml" line="125"/>
        <source>Proxy Password</source>
        <translation>Contraseña del proxy</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Unknown</source>
        <translation>Desconocido</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="97"/>
        <source>Not classified</source>
        <translation>No clasificado</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Suspicious</source>
        <translation>Sospechoso</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="98"/>
        <source>Goodware</source>
        <translation>Goodware</translation>
    </message>
    <message>
        <location filename="../src/HalvexApp.cpp" line="99"/>
        <source>Damaged</source>
        <translation>Dañado</translation>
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
        <location filename="../src/notifications/NotificationCenter.cpp" line="114"/>
        <source>Page blocked</source>
        <translation>Página bloqueada</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="115"/>
        <source>URL filtered by administrator</source>
        <translation>URL filtrada por el administrador</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="116"/>
        <source>untrusted URL</source>
        <translation>URL no fiable</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="126"/>
        <source>Permanent protection</source>
        <translation>Protección permanente</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection enabled.</source>
        <translation>Protección permanente activada.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="127"/>
        <source>Permanent protection disabled!</source>
        <translation>¡Protección permanente desactivada!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="134"/>
        <source>Safe browsing</source>
        <translation>Navegación segura</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing enabled.</source>
        <translation>Navegación segura activada.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="135"/>
        <source>Safe browsing disabled!</source>
        <translation>¡Navegación segura desactivada!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="155"/>
        <source>Malware detected</source>
        <translation>Malware detectado</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="157"/>
        <source>Attention: this item is related to critical component. Please,repair it manually</source>
        <translation>Atención: este elemento está relacionado con un componente crítico. Por favor, repárelo manualmente</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="158"/>
        <source>Operation blocked</source>
        <translation>Operación bloqueada</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="160"/>
        <source>Suspicious detected</source>
        <translation>Sospechoso detectado</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="161"/>
        <source>Suspicious found in </source>
        <translation>Sospechoso encontrado en </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="180"/>
        <source> found in </source>
        <translation> encontrado en </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="184"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="215"/>
        <source> detected</source>
        <translation> detectado</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="185"/>
        <source>Location: %1</source>
        <translation>Ubicación: %1</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="191"/>
        <source>The process &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; has been compromised. A reboot is needed to remove this threat.</source>
        <translation>El proceso &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; ha sido comprometido. Es necesario reiniciar para eliminar esta amenaza.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="193"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="194"/>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="216"/>
        <source>Location:</source>
        <translation>Ubicación:</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="219"/>
        <source>Neutralize</source>
        <translation>Neutralizar</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="218"/>
        <source>Exclude</source>
        <translation>Excluir</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="355"/>
        <source>A connection to the internet has been established via VPN (%1).</source>
        <translation>Se ha establecido una conexión a Internet mediante VPN (%1).</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="383"/>
        <source>It was not possible to establish a connection with the VPN.</source>
        <translation>No ha sido posible establecer una conexión con la VPN.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="30"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="42"/>
        <source>You need to restart computer</source>
        <translation>Debe reiniciar el equipo</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="31"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="43"/>
        <source>Restart</source>
        <translation>Reiniciar</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="32"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="44"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="54"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="84"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="94"/>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="41"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="61"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="75"/>
        <source>The service is not working properly</source>
        <translation>El servicio no funciona correctamente</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="51"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="81"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="91"/>
        <source>Your computer is not protected</source>
        <translation>Su equipo no está protegido</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="52"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="92"/>
        <source>Enable the permanent protection</source>
        <translation>Active la protección permanente</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="53"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="93"/>
        <source>Enable now</source>
        <translation>Activar ahora</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="62"/>
        <source>Do you want to disable the protection with errors?</source>
        <translation>¿Desea desactivar la protección con errores?</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="63"/>
        <source>Ignore</source>
        <translation>Ignorar</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="64"/>
        <source>Disable now</source>
        <translation>Desactivar ahora</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="70"/>
        <source>The kernel module cannot be loaded</source>
        <translation>No se puede cargar el módulo del kernel</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="82"/>
        <source>Load the kernel module to enable the permanent protection</source>
        <translation>Cargue el módulo del kernel para activar la protección permanente</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="83"/>
        <source>Load now</source>
        <translation>Cargar ahora</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="103"/>
        <source>%1 needs access to the disk in order to protect the computer.</source>
        <translation>%1 necesita acceso al disco para proteger el equipo.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="105"/>
        <source>Please open the hard disk access preferences and assign full disk access permissions to the &quot;Halvex&quot; app.</source>
        <translation>Abra las preferencias de acceso al disco y conceda a la aplicación &quot;Halvex&quot; permisos de acceso total al disco.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="108"/>
        <location filename="../src/issues/IssueCatalogue.cpp" line="125"/>
        <source>Open hard disk access preferences...</source>
        <translation>Abrir las preferencias de acceso al disco...</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="118"/>
        <source>%1 needs access to the disk to protect the computer.</source>
        <translation>%1 necesita acceso al disco para proteger el equipo.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="121"/>
        <source>Please open the hard disk access preferences and grant full disk access to the &quot;%1&quot; application.</source>
        <translation>Abra las preferencias de acceso al disco y conceda acceso total al disco a la aplicación &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="126"/>
        <source>Help on this problem</source>
        <translation>Ayuda sobre este problema</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="134"/>
        <source>Your computer is unprotected.</source>
        <translation>Su equipo está desprotegido.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="136"/>
        <source>A required system extension has been blocked. To resolve the problem, open the Security Preferences panel and allow the &quot;%1&quot; application.</source>
        <translation>Se ha bloqueado una extensión del sistema necesaria. Para resolver el problema, abra el panel de Preferencias de seguridad y permita la aplicación &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../src/issues/IssueCatalogue.cpp" line="140"/>
        <source>Open Security Preferences panel</source>
        <translation>Abrir el panel de Preferencias de seguridad</translation>
    </message>
</context>
<context>
    <name>Quarantine</name>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="22"/>
        <source>Quarantine - %1</source>
        <translation>Cuarentena - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="122"/>
        <source>YES, CONTINUE</source>
        <translation>SÍ, CONTINUAR</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="123"/>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="168"/>
        <source>Search</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="196"/>
        <source>%1 files moved to quarantine</source>
        <translation>%1 archivos movidos a la cuarentena</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="199"/>
        <source>Virus quarantined:  </source>
        <translation>Virus en cuarentena:  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="213"/>
        <source>%1 files recovered and excluded from analysis</source>
        <translation>%1 archivos recuperados y excluidos del análisis</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="216"/>
        <source>File recovered:  </source>
        <translation>Archivo recuperado:  </translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="241"/>
        <source>RECOVER FILES</source>
        <translation>RECUPERAR ARCHIVOS</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="244"/>
        <source>%1 RECOMMENDS NOT TO RECOVER THIS FILE</source>
        <translation>%1 RECOMIENDA NO RECUPERAR ESTE ARCHIVO</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="245"/>
        <source>It could be harmful for your computer.</source>
        <translation>Podría ser perjudicial para su equipo.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="246"/>
        <source>Do you want to ignore the advice and continue?</source>
        <translation>¿Desea ignorar la recomendación y continuar?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="254"/>
        <source>DELETE FILES</source>
        <translation>ELIMINAR ARCHIVOS</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="257"/>
        <source>THIS ACTION CANNOT BE UNDONE</source>
        <translation>ESTA ACCIÓN NO SE PUEDE DESHACER</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="258"/>
        <source>The files will be deleted and it won&apos;t be possible to retrieve them.</source>
        <translation>Los archivos se eliminarán y no será posible recuperarlos.</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="259"/>
        <source>Do you want to continue?</source>
        <translation>¿Desea continuar?</translation>
    </message>
    <message>
        <location filename="../qml/windows/Quarantine.qml" line="267"/>
        <source>RETURN FILES TO QUARANTINE</source>
        <translation>DEVOLVER ARCHIVOS A LA CUARENTENA</translation>
    </message>
</context>
<context>
    <name>QuarantineModel</name>
    <message>
        <location filename="../src/models/QuarantineModel.cpp" line="65"/>
        <source>Suspicious</source>
        <translation>Sospechoso</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <location filename="../qml/windows/Report.qml" line="22"/>
        <source>Report by %1</source>
        <translation>Informe de %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="140"/>
        <source>Search</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="162"/>
        <source>No available printers</source>
        <translation>No hay impresoras disponibles</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>24h</source>
        <translation>24 h</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="185"/>
        <source>Week</source>
        <translation>Semana</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>Month</source>
        <translation>Mes</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="186"/>
        <source>All</source>
        <translation>Todo</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="225"/>
        <source>ISSUE</source>
        <translation>INCIDENCIA</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="240"/>
        <source>DETAILS</source>
        <translation>DETALLES</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="277"/>
        <source>RESULT</source>
        <translation>RESULTADO</translation>
    </message>
    <message>
        <location filename="../qml/windows/Report.qml" line="288"/>
        <source>DATE</source>
        <translation>FECHA</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="182"/>
        <source> detected</source>
        <translation> detectado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="177"/>
        <source>Suspicious found in </source>
        <translation>Sospechoso encontrado en </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="33"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;no encontrado&gt;</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="46"/>
        <source>Operation disinfected</source>
        <translation>Operación: desinfectado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="48"/>
        <source>Operation deleted</source>
        <translation>Operación: eliminado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="52"/>
        <source>Operation restored</source>
        <translation>Operación: restaurado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="54"/>
        <source>Operation blocked</source>
        <translation>Operación bloqueada</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="56"/>
        <source>Operation allowed</source>
        <translation>Operación permitida</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="156"/>
        <source>URL filtered</source>
        <translation>URL filtrada</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="157"/>
        <source>Filtered</source>
        <translation>Filtrado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="159"/>
        <source>Malicious URL detected</source>
        <translation>URL maliciosa detectada</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="160"/>
        <source>Malware</source>
        <translation>Malware</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="162"/>
        <source>Phish&amp;Fraud URL detected</source>
        <translation>URL de phishing o fraude detectada</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="163"/>
        <source>Phish&amp;Fraud</source>
        <translation>Phishing y fraude</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="167"/>
        <source>Page blocked</source>
        <translation>Página bloqueada</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="179"/>
        <source> found in </source>
        <translation> encontrado en </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="184"/>
        <source>None (OS item)</source>
        <translation>Ninguna (elemento del sistema)</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="188"/>
        <source>Scan</source>
        <translation>Análisis</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="194"/>
        <source>Scanning: Critical areas</source>
        <translation>Analizando: Áreas críticas</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="197"/>
        <source>Full scan</source>
        <translation>Análisis completo</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="201"/>
        <source>Rescanning quarantine</source>
        <translation>Volviendo a analizar la cuarentena</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="202"/>
        <source>Scanning: </source>
        <translation>Analizando: </translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="210"/>
        <source>Started</source>
        <translation>Iniciado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="212"/>
        <source>Finished</source>
        <translation>Finalizado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="214"/>
        <source>Canceled</source>
        <translation>Cancelado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="218"/>
        <source>Synchronization</source>
        <translation>Sincronización</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="221"/>
        <source>Synchronized</source>
        <translation>Sincronizado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="223"/>
        <source>Your protection has synchronized with the cloud against the latest threats</source>
        <translation>Su protección se ha sincronizado con la nube contra las últimas amenazas</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="227"/>
        <source>Not synchronized</source>
        <translation>No sincronizado</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="229"/>
        <source>Your protection has not been synchronized with the cloud against the latest threats</source>
        <translation>Su protección no se ha sincronizado con la nube contra las últimas amenazas</translation>
    </message>
    <message>
        <location filename="../src/models/ReportModel.cpp" line="50"/>
        <source>Operation quarantined</source>
        <translation>Operación en cuarentena</translation>
    </message>
</context>
<context>
    <name>ReportPrinter</name>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="30"/>
        <source>All Time Report</source>
        <translation>Informe de todo el período</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="32"/>
        <source>Monthly Report</source>
        <translation>Informe mensual</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="34"/>
        <source>Weekly Report</source>
        <translation>Informe semanal</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="36"/>
        <source>Daily Report</source>
        <translation>Informe diario</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="93"/>
        <source>Scan #</source>
        <translation>Análisis n.º</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="97"/>
        <source>EVENT</source>
        <translation>EVENTO</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="98"/>
        <source>DETAILS</source>
        <translation>DETALLES</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="99"/>
        <source>RESULT</source>
        <translation>RESULTADO</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="100"/>
        <source>DATE</source>
        <translation>FECHA</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="114"/>
        <source>HTML document (*.html)</source>
        <translation>Documento HTML (*.html)</translation>
    </message>
    <message>
        <location filename="../src/printing/ReportPrinter.cpp" line="115"/>
        <source>Save report</source>
        <translation>Guardar informe</translation>
    </message>
</context>
<context>
    <name>SafeNavigationTab</name>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="18"/>
        <source>SAFE BROWSING</source>
        <translation>NAVEGACIÓN SEGURA</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/SafeNavigationTab.qml" line="27"/>
        <source>Activate safe browsing</source>
        <translation>Activar la navegación segura</translation>
    </message>
</context>
<context>
    <name>ScanWindow</name>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="27"/>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <location filename="../qml/windows/ScanWindow.qml" line="102"/>
        <source>STARTING SCAN...</source>
        <translation>INICIANDO ANÁLISIS...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="46"/>
        <source>CRITICAL
AREAS</source>
        <translation>ÁREAS
CRÍTICAS</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="51"/>
        <source>IN
DEPTH</source>
        <translation>EN
PROFUNDIDAD</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="54"/>
        <source>MADE
FOR YOU</source>
        <translation>A TU
MEDIDA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="92"/>
        <source>SCANNING...</source>
        <translation>ANALIZANDO...</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="94"/>
        <source>SCANNING PAUSED</source>
        <translation>ANÁLISIS EN PAUSA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="96"/>
        <source>SCAN COMPLETED</source>
        <translation>ANÁLISIS COMPLETADO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="98"/>
        <source>SCANNING CANCELED</source>
        <translation>ANÁLISIS CANCELADO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="100"/>
        <source>SCAN INTERRUPTED</source>
        <translation>ANÁLISIS INTERRUMPIDO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="412"/>
        <source>Turn off my %1 when all scans finished</source>
        <translation>Apagar mi %1 cuando terminen todos los análisis</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="89"/>
        <source>CANNOT START SCAN</source>
        <translation>NO SE PUEDE INICIAR EL ANÁLISIS</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="324"/>
        <source>ALL</source>
        <translation>TODO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="330"/>
        <source>OK</source>
        <translation>ACEPTAR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="354"/>
        <source>THREATS</source>
        <translation>AMENAZAS</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="361"/>
        <source>DETECTED</source>
        <translation>DETECTADAS</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="371"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VER EL INFORME COMPLETO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="36"/>
        <source>Scan of %1</source>
        <translation>Análisis de %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="187"/>
        <source>Are you sure you want to stop the scan?</source>
        <translation>¿Seguro que quiere detener el análisis?</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="179"/>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="180"/>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="41"/>
        <source>NO FILE ANALYSED</source>
        <translation>NINGÚN ARCHIVO ANALIZADO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="42"/>
        <source>1 FILE ANALYSED</source>
        <translation>1 ARCHIVO ANALIZADO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScanWindow.qml" line="43"/>
        <source>%1 FILES ANALYSED</source>
        <translation>%1 ARCHIVOS ANALIZADOS</translation>
    </message>
</context>
<context>
    <name>ScheduledScan</name>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Sunday</source>
        <translation>Domingo</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Monday</source>
        <translation>Lunes</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Tuesday</source>
        <translation>Martes</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="28"/>
        <source>Wednesday</source>
        <translation>Miércoles</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Thursday</source>
        <translation>Jueves</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Friday</source>
        <translation>Viernes</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="29"/>
        <source>Saturday</source>
        <translation>Sábado</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="42"/>
        <source>Scheduled Scanner - %1</source>
        <translation>Análisis programado - %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="60"/>
        <source>ADD</source>
        <translation>AÑADIR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="130"/>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="136"/>
        <source>Exclusions</source>
        <translation>Exclusiones</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="142"/>
        <source>Advanced</source>
        <translation>Avanzado</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="157"/>
        <source>ACCEPT</source>
        <translation>ACEPTAR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ScheduledScan.qml" line="164"/>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
</context>
<context>
    <name>ShutdownDialog</name>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="11"/>
        <source>Computer Shutdown</source>
        <translation>Apagado del equipo</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="14"/>
        <source>Turn off now</source>
        <translation>Apagar ahora</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="15"/>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="62"/>
        <source>The computer will shutdown in </source>
        <translation>El equipo se apagará en </translation>
    </message>
    <message>
        <location filename="../qml/windows/ShutdownDialog.qml" line="79"/>
        <source>second(s)</source>
        <translation>segundo(s)</translation>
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
        <translation>Activar la VPN tras reiniciar mi %1</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings/VPNTab.qml" line="38"/>
        <source>SELECT THE COUNTRY</source>
        <translation>SELECCIONE EL PAÍS</translation>
    </message>
</context>
<context>
    <name>ZaZodizoz</name>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="46"/>
        <source>Generic error.</source>
        <translation>Error genérico.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="62"/>
        <source>ENTER YOUR PASSWORD</source>
        <translation>INTRODUZCA SU CONTRASEÑA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="73"/>
        <source>The email address is already associated with an account. Please, enter your password.</source>
        <translation>La dirección de correo electrónico ya está asociada a una cuenta. Introduzca su contraseña.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="108"/>
        <source>CONNECTING</source>
        <translation>CONECTANDO</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="115"/>
        <source>Please wait while %1 connects.</source>
        <translation>Espere mientras %1 se conecta.</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="134"/>
        <source>ERROR!</source>
        <translation>¡ERROR!</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="145"/>
        <source>The login could not be completed: %1</source>
        <translation>No se ha podido completar el inicio de sesión: %1</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="152"/>
        <source>HELP FOR THIS PROBLEM</source>
        <translation>AYUDA PARA ESTE PROBLEMA</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>BACK</source>
        <translation>ATRÁS</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="168"/>
        <source>CONTINUE</source>
        <translation>CONTINUAR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="180"/>
        <source>CLOSE</source>
        <translation>CERRAR</translation>
    </message>
    <message>
        <location filename="../qml/windows/ZaZodizoz.qml" line="189"/>
        <source>Problems with your account?</source>
        <translation>¿Problemas con su cuenta?</translation>
    </message>
</context>
<context>
    <name>first_start</name>
    <message>
        <location filename="../qml/screens/first_start.qml" line="33"/>
        <source>STARTING FOR THE FIRST TIME AFTER INSTALLATION</source>
        <translation>PRIMER INICIO TRAS LA INSTALACIÓN</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="44"/>
        <source>%1 has just been installed and needs some time to check that everything is working properly and your computer is secure.</source>
        <translation>%1 se acaba de instalar y necesita algo de tiempo para comprobar que todo funciona correctamente y que su equipo está seguro.</translation>
    </message>
    <message>
        <location filename="../qml/screens/first_start.qml" line="63"/>
        <source>This may take a few minutes and will only occur once.</source>
        <translation>Esto puede tardar unos minutos y solo ocurrirá una vez.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../qml/main.qml" line="301"/>
        <source>Behavior, ideas and solutions</source>
        <translation>Comportamiento, ideas y soluciones</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="306"/>
        <source>Online support</source>
        <translation>Soporte en línea</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="315"/>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="319"/>
        <source>Configuration</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <location filename="../qml/main.qml" line="330"/>
        <source>About %1</source>
        <translation>Acerca de %1</translation>
    </message>
</context>
<context>
    <name>safeNavigation</name>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="74"/>
        <source>SAFE BROWSING</source>
        <translation>NAVEGACIÓN SEGURA</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>ACTIVATED</source>
        <translation>ACTIVADO</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="80"/>
        <source>NOT ACTIVATED</source>
        <translation>NO ACTIVADO</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="106"/>
        <source>Blocked URLs</source>
        <translation>URL bloqueadas</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="107"/>
        <source>Malware</source>
        <translation>Malware</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="108"/>
        <source>Phishing and fraud</source>
        <translation>Phishing y fraude</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="135"/>
        <source>LAST BLOCKED LINKS</source>
        <translation>ÚLTIMOS ENLACES BLOQUEADOS</translation>
    </message>
    <message>
        <location filename="../qml/screens/safeNavigation.qml" line="146"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VER EL INFORME COMPLETO</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <location filename="../qml/screens/settings.qml" line="13"/>
        <source>GENERAL</source>
        <translation>GENERAL</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="14"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/settings.qml" line="15"/>
        <source>SAFE BROWSING</source>
        <translation>NAVEGACIÓN SEGURA</translation>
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
        <translation>Diario</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Weekly</source>
        <translation>Semanal</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="23"/>
        <source>Monthly</source>
        <translation>Mensual</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="84"/>
        <source>New scan</source>
        <translation>Nuevo análisis</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="214"/>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>ACTIVATED</source>
        <translation>ACTIVADO</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="220"/>
        <source>NOT ACTIVATED</source>
        <translation>NO ACTIVADO</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="233"/>
        <source>CONFIGURE</source>
        <translation>CONFIGURAR</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="278"/>
        <source>Scanned files</source>
        <translation>Archivos analizados</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="289"/>
        <source>Blocked threats</source>
        <translation>Amenazas bloqueadas</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="311"/>
        <source>Quarantined files</source>
        <translation>Archivos en cuarentena</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Today</source>
        <translation>Hoy</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="341"/>
        <source>Week</source>
        <translation>Semana</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Month</source>
        <translation>Mes</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="342"/>
        <source>Year</source>
        <translation>Año</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="369"/>
        <source>No detections</source>
        <translation>Sin detecciones</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Virus and Spyware</source>
        <translation>Virus y spyware</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Suspicious</source>
        <translation>Sospechoso</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>PUPs</source>
        <translation>PUP</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="382"/>
        <source>Others</source>
        <translation>Otros</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="403"/>
        <source>SEE THE FULL REPORT</source>
        <translation>VER EL INFORME COMPLETO</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="427"/>
        <source>Scheduled scans</source>
        <translation>Análisis programados</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="473"/>
        <source>disabled</source>
        <translation>desactivado</translation>
    </message>
    <message>
        <location filename="../qml/screens/statistics.qml" line="326"/>
        <source>SEE DETAILS</source>
        <translation>VER DETALLES</translation>
    </message>
</context>
<context>
    <name>tileBoard</name>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="121"/>
        <source>Analyze Other Items</source>
        <translation>Analizar otros elementos</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="122"/>
        <source>Select files and folders to be scanned</source>
        <translation>Seleccione los archivos y carpetas que desea analizar</translation>
    </message>
    <message>
        <location filename="../qml/screens/tileBoard.qml" line="123"/>
        <source>START</source>
        <translation>INICIAR</translation>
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
        <translation>CONECTANDO...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="33"/>
        <location filename="../qml/screens/vpnscreen.qml" line="69"/>
        <source>DISCONNECTING...</source>
        <translation>DESCONECTANDO...</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="35"/>
        <source>DISCONNECTED</source>
        <translation>DESCONECTADO</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="40"/>
        <source>CONNECTED (%1)</source>
        <translation>CONECTADO (%1)</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="103"/>
        <source>PROTECT YOUR INTERNET CONNECTION</source>
        <translation>PROTEJA SU CONEXIÓN A INTERNET</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="124"/>
        <source>AN UNEXPECTED ERROR OCCURRED.&lt;br&gt;PLEASE TRY AGAIN LATER.</source>
        <translation>SE HA PRODUCIDO UN ERROR INESPERADO.&lt;br&gt;INTÉNTELO DE NUEVO MÁS TARDE.</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="145"/>
        <source>CONFIGURE</source>
        <translation>CONFIGURAR</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="187"/>
        <source>UNLIMITED</source>
        <translation>ILIMITADO</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="195"/>
        <source>%1 MB / %2 MB</source>
        <translation>%1 MB / %2 MB</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="221"/>
        <source>Data usage</source>
        <translation>Uso de datos</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="243"/>
        <source>Virtual Server</source>
        <translation>Servidor virtual</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>LOGIN</source>
        <translation>INICIAR SESIÓN</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>DISCONNECT</source>
        <translation>DESCONECTAR</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="258"/>
        <source>CONNECT</source>
        <translation>CONECTAR</translation>
    </message>
    <message>
        <location filename="../qml/screens/vpnscreen.qml" line="280"/>
        <source>How does the VPN protection work?</source>
        <translation>¿Cómo funciona la protección VPN?</translation>
    </message>
</context>
</TS>
