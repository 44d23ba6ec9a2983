<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>Pelorus</name>
    <message>
        <source>Pelorus wird ohne jede Gewähr bereitgestellt; die Nutzung erfolgt auf eigene Verantwortung.</source>
        <translation>Pelorus comes without any warranty; you use it at your own risk.</translation>
    </message>
    <message>
        <source>Keine Konfiguration (*.cfg) geladen!</source>
        <translation>No configuration (*.cfg) loaded!</translation>
    </message>
    <message>
        <source>Konfiguration &lt;%1&gt; nicht vorhanden! (gesucht in %2)</source>
        <translation>Configuration &lt;%1&gt; not found! (looked in %2)</translation>
    </message>
    <message>
        <source>Konfiguration &lt;%1&gt; nicht lesbar: %2</source>
        <translation>Configuration &lt;%1&gt; cannot be read: %2</translation>
    </message>
    <message>
        <source>%1.cfg gespeichert</source>
        <translation>%1.cfg saved</translation>
    </message>
    <message>
        <source>%1.cfg ist schreibgeschützt!</source>
        <translation>%1.cfg is read-only!</translation>
    </message>
    <message>
        <source>%1  ist für andere Benutzer beschreibbar!</source>
        <translation>%1  can be written by other users!</translation>
    </message>
    <message>
        <source>%1  ist schreibgeschützt!</source>
        <translation>%1  is read-only!</translation>
    </message>
    <message>
        <source>Konfiguration &lt;%1&gt; läuft schon aktiv !</source>
        <translation>Configuration &lt;%1&gt; is already running!</translation>
    </message>
    <message>
        <source>Erstelle zuerst eine Konfiguration.</source>
        <translation>Create a configuration first.</translation>
    </message>
    <message>
        <source>%1 ist für andere Benutzer beschreibbar, Autostart nicht aktiviert!</source>
        <translation>%1 can be written by other users, autostart not turned on!</translation>
    </message>
    <message>
        <source>Autostart aktiviert</source>
        <translation>Autostart on</translation>
    </message>
    <message>
        <source>Autostart deaktiviert</source>
        <translation>Autostart off</translation>
    </message>
    <message>
        <source>Kein Programm zum Öffnen von &lt;%1&gt; gefunden (xdg-open)!</source>
        <translation>No program found to open &lt;%1&gt; (xdg-open)!</translation>
    </message>
    <message>
        <source>Die Datei &lt;%1&gt; existiert nicht! (Es wurde heute noch kein Update an den DynDNS Server übermittelt)</source>
        <translation>The file &lt;%1&gt; does not exist! (No update has been sent to the DynDNS server today)</translation>
    </message>
    <message>
        <source>Fülle zuerst die Felder aus, oder lade eine Konfiguration :-)</source>
        <translation>Fill in the fields first, or load a configuration :-)</translation>
    </message>
    <message>
        <source>Die Datei &lt;%1&gt; konnte nicht geöffnet werden (xdg-open: %2)!</source>
        <translation>The file &lt;%1&gt; could not be opened (xdg-open: %2)!</translation>
    </message>
    <message>
        <source>So so, einfach mal so rumdrücken gel *mhm* ;)</source>
        <translation>Just pressing buttons to see what happens? ;)</translation>
    </message>
    <message>
        <source>Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert!</source>
        <translation>Status(Client): Refused by the provider, configuration unchanged!</translation>
    </message>
    <message>
        <source>Status(Client): Keine Update-URL (UURL) eingetragen!</source>
        <translation>Status(Client): No update URL (UURL) entered!</translation>
    </message>
    <message>
        <source>Status(Client): Update-URL (UURL) beginnt nicht mit http:// oder https://!</source>
        <translation>Status(Client): The update URL (UURL) does not start with http:// or https://!</translation>
    </message>
    <message>
        <source>Kein Name (NAME) eingetragen!</source>
        <translation>No name (NAME) entered!</translation>
    </message>
    <message>
        <source>Kein Hostname (HOST) eingetragen!</source>
        <translation>No hostname (HOST) entered!</translation>
    </message>
    <message>
        <source>Kein Username (USER) eingetragen!</source>
        <translation>No username (USER) entered!</translation>
    </message>
    <message>
        <source>Kein Passwort (PASS) eingetragen!</source>
        <translation>No password (PASS) entered!</translation>
    </message>
    <message>
        <source>Status(Client): Keine Internetverbindung!</source>
        <translation>Status(Client): No internet connection!</translation>
    </message>
    <message>
        <source>Status(Client): Keine IPv6-Adresse gefunden!</source>
        <translation>Status(Client): No IPv6 address found!</translation>
    </message>
    <message>
        <source>Status(Server): DynDNS-Server ist Offline!</source>
        <translation>Status(Server): The DynDNS server is offline!</translation>
    </message>
    <message>
        <source>Das Netzwerk kann nicht initialisiert werden, Anwendung beendet!</source>
        <translation>The network cannot be set up, the program ends!</translation>
    </message>
    <message>
        <source>Pelorus ist ein Client für DynDNS Dienste.
Update-URL Parameter sind für universellen Einsatz anpassbar.</source>
        <translation>Pelorus is a client for DynDNS services.
The update URL&apos;s parameters can be adapted to any provider.</translation>
    </message>
    <message>
        <source>&lt;H&gt;	Hostname
&lt;U&gt;	Username
&lt;P&gt;	Password
&lt;I&gt;	IP Adresse
&lt;I6&gt;	IPv6 Adresse</source>
        <translation>&lt;H&gt;	Hostname
&lt;U&gt;	Username
&lt;P&gt;	Password
&lt;I&gt;	IP address
&lt;I6&gt;	IPv6 address</translation>
    </message>
    <message>
        <source>Bei Eingabe des Hostnamens werden die integrierten Update-URLs durchsucht. Falls dein Anbieter nicht hinterlegt ist kannst du uns die passende URL und Parameter zukommen lassen.</source>
        <translation>When you enter the hostname, the built-in update URLs are searched. If your provider is not among them, you can send us its URL and parameters.</translation>
    </message>
    <message>
        <source>Dieses Tool kann auch im Batchmodus ohne Oberfläche (für Geplante-Taks) gestartet werden. Auf der Webseite findest du Beispiele für die Konfiguration. Mehrere Hostnamen beim selben Anbieter durch Komma getrennt eintragen: jeder wird einzeln aktualisiert. Um eine Standardkonfiguration zu laden, starte das Programm mit folgenden Parametern: &quot;pelorus -c my.cfg&quot;.</source>
        <translation>This tool can also run in batch mode without a window (for scheduled tasks). The website has examples of configurations. Several hostnames at one provider go in one field, separated by commas: each is updated on its own. To load a default configuration, start the program with these parameters: &quot;pelorus -c my.cfg&quot;.</translation>
    </message>
    <message>
        <source>Spenden</source>
        <translation>Donate</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Aktualisierung prüfen</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>beim Paketbau abgeschaltet</source>
        <translation>turned off by the package</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Lizenz</source>
        <translation>Licence</translation>
    </message>
    <message>
        <source>Variablen der Update-URL</source>
        <translation>Update URL variables</translation>
    </message>
    <message>
        <source>Anbieter Vorlagen</source>
        <translation>Provider templates</translation>
    </message>
    <message>
        <source>Tips</source>
        <translation>Tips</translation>
    </message>
    <message>
        <source>Hyperlinks</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Beliebiger Name für Konfiguration</source>
        <translation>Any name for the configuration</translation>
    </message>
    <message>
        <source>Hostname</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>Dein DynDNS Hostname (FQDN)</source>
        <translation>Your DynDNS hostname (FQDN)</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Username</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Update fehlgeschlagen</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>Update wieder erfolgreich</source>
        <translation>Update working again</translation>
    </message>
    <message>
        <source>%1 geladen</source>
        <translation>%1 loaded</translation>
    </message>
    <message>
        <source>Wähle eine Konfigurationsdatei..</source>
        <translation>Choose a configuration file...</translation>
    </message>
    <message>
        <source>%1 Hosts aktuell</source>
        <translation>%1 hosts up to date</translation>
    </message>
    <message>
        <source>Status(Client): Anbieter bittet zu warten bis %1</source>
        <translation>Status(Client): The provider asks to wait until %1</translation>
    </message>
    <message>
        <source>Anbieter-URL gefunden:  %1</source>
        <translation>Provider URL found:  %1</translation>
    </message>
    <message>
        <source>Pelorus %1 (%2) ist aktuell</source>
        <translation>Pelorus %1 (%2) is up to date</translation>
    </message>
    <message>
        <source>Version %1 (%2) ist aktuell</source>
        <translation>Version %1 (%2) is up to date</translation>
    </message>
    <message>
        <source>Keine Konfiguration</source>
        <translation>No configuration</translation>
    </message>
    <message>
        <source>%1 (Log)</source>
        <translation>%1 (Log)</translation>
    </message>
    <message>
        <source>Autostart aktiv</source>
        <translation>Autostart on</translation>
    </message>
    <message>
        <source>Autostart inaktiv</source>
        <translation>Autostart off</translation>
    </message>
    <message>
        <source>Hinweise aktiv</source>
        <translation>Notices on</translation>
    </message>
    <message>
        <source>Hinweise inaktiv</source>
        <translation>Notices off</translation>
    </message>
    <message>
        <source>Timer aktiv (%1)</source>
        <translation>Timer on (%1)</translation>
    </message>
    <message>
        <source>Timer inaktiv</source>
        <translation>Timer off</translation>
    </message>
    <message>
        <source>Variablen: &lt;H&gt;ostname, &lt;U&gt;sername, &lt;P&gt;assword, &lt;I&gt;P, &lt;I6&gt; IPv6</source>
        <translation>Variables: &lt;H&gt;ostname, &lt;U&gt;sername, &lt;P&gt;assword, &lt;I&gt;P, &lt;I6&gt; IPv6</translation>
    </message>
    <message>
        <source>Anbieter</source>
        <translation>Provider</translation>
    </message>
    <message>
        <source>Adressen</source>
        <translation>Addresses</translation>
    </message>
    <message>
        <source>Updateserver ist nicht erreichbar    :-(</source>
        <translation>The update server cannot be reached    :-(</translation>
    </message>
    <message>
        <source>Updateserver liefert keine gültige Version    :-(</source>
        <translation>The update server gives no valid version    :-(</translation>
    </message>
    <message>
        <source>Neue Version ist Online, Downloadseite öffnen?</source>
        <translation>A new version is online. Open the download page?</translation>
    </message>
    <message>
        <source>[CTRL]+[O] Konfiguration öffnen</source>
        <translation>[CTRL]+[O] Open configuration</translation>
    </message>
    <message>
        <source>[CTRL]+[S] Konfiguration speichern</source>
        <translation>[CTRL]+[S] Save configuration</translation>
    </message>
    <message>
        <source>[CTRL]+[E] Editiere Update-URL</source>
        <translation>[CTRL]+[E] Edit update URL</translation>
    </message>
    <message>
        <source>[CTRL]+[L] Logfile öffnen</source>
        <translation>[CTRL]+[L] Open log file</translation>
    </message>
    <message>
        <source>[CTRL]+[T] Timer Ein/Aus</source>
        <translation>[CTRL]+[T] Timer on/off</translation>
    </message>
    <message>
        <source>[CTRL]+[R] Starte Update</source>
        <translation>[CTRL]+[R] Update</translation>
    </message>
    <message>
        <source>[CTRL]+[F] Starte Force-Update</source>
        <translation>[CTRL]+[F] Force update</translation>
    </message>
    <message>
        <source>[F1] Information</source>
        <translation>[F1] Information</translation>
    </message>
    <message>
        <source>Autostart öffnen</source>
        <translation>Open autostart folder</translation>
    </message>
    <message>
        <source>Force-Update</source>
        <translation>Force update</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Anbieter:</source>
        <translation>Provider:</translation>
    </message>
    <message>
        <source>Eigene Vorlage</source>
        <translation>Own template</translation>
    </message>
    <message>
        <source>Gut:</source>
        <translation>Good:</translation>
    </message>
    <message>
        <source>Schlecht:</source>
        <translation>Bad:</translation>
    </message>
    <message>
        <source>Erste Wörter einer Antwort, die das Update annehmen (GOOD), durch Kommas getrennt</source>
        <translation>First words of a reply that accepts the update (GOOD), separated by commas</translation>
    </message>
    <message>
        <source>Erste Wörter einer Antwort, die das Update ablehnen (BAD), durch Kommas getrennt</source>
        <translation>First words of a reply that refuses the update (BAD), separated by commas</translation>
    </message>
    <message>
        <source>IPv4</source>
        <translation>IPv4</translation>
    </message>
    <message>
        <source>IPv4 und IPv6</source>
        <translation>IPv4 and IPv6</translation>
    </message>
    <message>
        <source>nur IPv6</source>
        <translation>IPv6 only</translation>
    </message>
    <message>
        <source>Update-URL</source>
        <translation>Update URL</translation>
    </message>
    <message>
        <source>Modus:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Letzte-IP:</source>
        <translation>Last IP:</translation>
    </message>
    <message>
        <source>SERVER, ZONE eintragen; USER: TSIG-Schlüssel, PASS: Geheimnis</source>
        <translation>Fill in SERVER, ZONE; USER: TSIG key, PASS: secret</translation>
    </message>
    <message>
        <source>Update nach RFC 2136, mit TSIG signiert: SERVER[:PORT] ist der Namensserver der Zone, ZONE die Zone, in der der Hostname liegt. USER ist der Name des TSIG-Schlüssels, PASS sein Geheimnis (Base64). ttl in Sekunden; alg: hmac-sha256, hmac-sha512 oder hmac-sha1.</source>
        <translation>An update by RFC 2136, signed with TSIG: SERVER[:PORT] is the zone&apos;s name server, ZONE the zone the host name lies in. USER is the TSIG key&apos;s name, PASS its secret (base64). ttl in seconds; alg: hmac-sha256, hmac-sha512 or hmac-sha1.</translation>
    </message>
    <message>
        <source>Status(Client): DNS-Vorlage (UURL) unbrauchbar: %1</source>
        <translation>Status(Client): DNS template (UURL) unusable: %1</translation>
    </message>
    <message>
        <source>Update nicht bestätigt</source>
        <translation>Update not confirmed</translation>
    </message>
    <message>
        <source>Status(DNS): bestätigt nach %1 s</source>
        <translation>Status(DNS): confirmed after %1 s</translation>
    </message>
    <message>
        <source>Name ist ein Alias (%1 bei %2)</source>
        <translation>the name is an alias (%1 at %2)</translation>
    </message>
    <message>
        <source>keine Namensserver</source>
        <translation>no name servers</translation>
    </message>
    <message>
        <source>kein Namensserver der Zone antwortet</source>
        <translation>no name server of the zone answers</translation>
    </message>
    <message>
        <source>kein Resolver in /etc/resolv.conf</source>
        <translation>no resolver in /etc/resolv.conf</translation>
    </message>
    <message>
        <source>Hostname ist kein Domainname</source>
        <translation>the hostname is no domain name</translation>
    </message>
    <message>
        <source>der Resolver antwortet nicht</source>
        <translation>the resolver does not answer</translation>
    </message>
    <message>
        <source>keine Zone mit Namensservern über dem Hostnamen</source>
        <translation>no zone with name servers above the hostname</translation>
    </message>
    <message>
        <source>keine Adresse zu prüfen</source>
        <translation>no address to check</translation>
    </message>
    <message>
        <source>Namensserver des Anbieters antworten je nach Region verschieden</source>
        <translation>the provider&apos;s name servers answer differently by region</translation>
    </message>
    <message>
        <source>kein Eintrag</source>
        <translation>no record</translation>
    </message>
    <message>
        <source>Name unbekannt (NXDOMAIN)</source>
        <translation>name unknown (NXDOMAIN)</translation>
    </message>
    <message>
        <source>keine Antwort</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>keine Adresse</source>
        <translation>no address</translation>
    </message>
    <message>
        <source>nicht autoritativ</source>
        <translation>not authoritative</translation>
    </message>
    <message>
        <source>keine DNS-Nachricht</source>
        <translation>no DNS message</translation>
    </message>
    <message>
        <source>Antwort auf eine andere Frage</source>
        <translation>answer to another question</translation>
    </message>
    <message>
        <source>Status(DNS): ausstehend</source>
        <translation>Status(DNS): pending</translation>
    </message>
    <message>
        <source>Status(DNS): nicht prüfbar</source>
        <translation>Status(DNS): not checkable</translation>
    </message>
    <message>
        <source>Status(DNS): nicht bestätigt</source>
        <translation>Status(DNS): not confirmed</translation>
    </message>
</context>
</TS>
