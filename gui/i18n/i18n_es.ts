<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>NotificationCenter</name>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="45"/>
        <source>&lt;not found&gt;</source>
        <translation>&lt;no encontrado&gt;</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <source> detected</source>
        <translation> detectado</translation>
    </message>
    <message>
        <source>Suspicious found in </source>
        <translation>Sospechoso encontrado en </translation>
    </message>
    <message>
        <source> found in </source>
        <translation> encontrado en </translation>
    </message>
    <message>
        <source>Operation quarantined</source>
        <translation>Operación en cuarentena</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Suspicious</source>
        <translation>Sospechoso</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="120"/>
        <source>Page blocked</source>
        <translation>Página bloqueada</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="121"/>
        <source>URL filtered by administrator</source>
        <translation>URL filtrada por el administrador</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="122"/>
        <source>untrusted URL</source>
        <translation>URL no fiable</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="132"/>
        <source>Permanent protection</source>
        <translation>Protección permanente</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="133"/>
        <source>Permanent protection enabled.</source>
        <translation>Protección permanente activada.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="133"/>
        <source>Permanent protection disabled!</source>
        <translation>¡Protección permanente desactivada!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="140"/>
        <source>Safe browsing</source>
        <translation>Navegación segura</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="141"/>
        <source>Safe browsing enabled.</source>
        <translation>Navegación segura activada.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="141"/>
        <source>Safe browsing disabled!</source>
        <translation>¡Navegación segura desactivada!</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="161"/>
        <source>Malware detected</source>
        <translation>Malware detectado</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="163"/>
        <source>Attention: this item is related to critical component. Please,repair it manually</source>
        <translation>Atención: este elemento está relacionado con un componente crítico. Por favor, repárelo manualmente</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="164"/>
        <source>Operation blocked</source>
        <translation>Operación bloqueada</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="166"/>
        <source>Suspicious detected</source>
        <translation>Sospechoso detectado</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="167"/>
        <source>Suspicious found in </source>
        <translation>Sospechoso encontrado en </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="186"/>
        <source> found in </source>
        <translation> encontrado en </translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="190"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="221"/>
        <source> detected</source>
        <translation> detectado</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="191"/>
        <source>Location: %1</source>
        <translation>Ubicación: %1</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="197"/>
        <source>The process &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; has been compromised. A reboot is needed to remove this threat.</source>
        <translation>El proceso &lt;b&gt;&lt;i&gt;%1&lt;/i&gt;&lt;/b&gt; ha sido comprometido. Es necesario reiniciar para eliminar esta amenaza.</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="199"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="200"/>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="222"/>
        <source>Location:</source>
        <translation>Ubicación:</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="224"/>
        <location filename="../src/notifications/NotificationCenter.cpp" line="225"/>
        <source>Neutralize</source>
        <translation>Neutralizar</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="224"/>
        <source>Exclude</source>
        <translation>Excluir</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="361"/>
        <source>A connection to the internet has been established via VPN (%1).</source>
        <translation>Se ha establecido una conexión a Internet mediante VPN (%1).</translation>
    </message>
    <message>
        <location filename="../src/notifications/NotificationCenter.cpp" line="389"/>
        <source>It was not possible to establish a connection with the VPN.</source>
        <translation>No ha sido posible establecer una conexión con la VPN.</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <source>GENERAL</source>
        <translation>GENERAL</translation>
    </message>
    <message>
        <source>ANTIVIRUS</source>
        <translation>ANTIVIRUS</translation>
    </message>
    <message>
        <source>SAFE BROWSING</source>
        <translation>NAVEGACIÓN SEGURA</translation>
    </message>
    <message>
        <source>VPN</source>
        <translation>VPN</translation>
    </message>
</context>
<context>
    <name>GeneralTab</name>
    <message>
        <source>AUTO-UPDATES</source>
        <translation>ACTUALIZACIONES AUTOMÁTICAS</translation>
    </message>
    <message>
        <source>LAST UPDATED</source>
        <translation>ÚLTIMA ACTUALIZACIÓN</translation>
    </message>
    <message>
        <source>Not updated yet</source>
        <translation>Aún no actualizado</translation>
    </message>
    <message>
        <source>UPDATE NOW</source>
        <translation>ACTUALIZAR AHORA</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Buscando...</translation>
    </message>
    <message>
        <source>Detecting...</source>
        <translation>Detectando...</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Actualizando...</translation>
    </message>
    <message>
        <source>PROXY CONFIGURATION</source>
        <translation>CONFIGURACIÓN DEL PROXY</translation>
    </message>
    <message>
        <source>Your computer &lt;b&gt;is correctly connected to the internet.&lt;/b&gt;</source>
        <translation>Su equipo &lt;b&gt;está correctamente conectado a Internet.&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Your computer &lt;b&gt;doesn&apos;t seem to have an Internet connection&lt;/b&gt; at the moment.</source>
        <translation>Parece que su equipo &lt;b&gt;no tiene conexión a Internet&lt;/b&gt; en este momento.</translation>
    </message>
    <message>
        <source>CHANGE PROXY SETTINGS ...</source>
        <translation>CAMBIAR LA CONFIGURACIÓN DEL PROXY ...</translation>
    </message>
    <message>
        <source>LANGUAGE</source>
        <translation>IDIOMA</translation>
    </message>
</context>
<context>
    <name>ScanWindow</name>
    <message>
        <source>STARTING SCAN...</source>
        <translation>INICIANDO ANÁLISIS...</translation>
    </message>
    <message>
        <source>SCANNING...</source>
        <translation>ANALIZANDO...</translation>
    </message>
    <message>
        <source>SCANNING PAUSED</source>
        <translation>ANÁLISIS EN PAUSA</translation>
    </message>
    <message>
        <source>SCAN COMPLETED</source>
        <translation>ANÁLISIS COMPLETADO</translation>
    </message>
    <message>
        <source>SCANNING CANCELED</source>
        <translation>ANÁLISIS CANCELADO</translation>
    </message>
    <message>
        <source>SCAN INTERRUPTED</source>
        <translation>ANÁLISIS INTERRUMPIDO</translation>
    </message>
    <message>
        <source>CANNOT START SCAN</source>
        <translation>NO SE PUEDE INICIAR EL ANÁLISIS</translation>
    </message>
    <message>
        <source>THREATS</source>
        <translation>AMENAZAS</translation>
    </message>
    <message>
        <source>DETECTED</source>
        <translation>DETECTADAS</translation>
    </message>
    <message>
        <source>SEE THE FULL REPORT</source>
        <translation>VER EL INFORME COMPLETO</translation>
    </message>
    <message>
        <source>Scan of %1</source>
        <translation>Análisis de %1</translation>
    </message>
    <message>
        <source>Are you sure you want to stop the scan?</source>
        <translation>¿Seguro que quiere detener el análisis?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>statistics</name>
    <message>
        <source>No detections</source>
        <translation>Sin detecciones</translation>
    </message>
    <message>
        <source>Scheduled scans</source>
        <translation>Análisis programados</translation>
    </message>
    <message>
        <source>SEE DETAILS</source>
        <translation>VER DETALLES</translation>
    </message>
</context>
</TS>
