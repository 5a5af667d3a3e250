<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Column</name>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Since</source>
        <translation>Seit</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Intervall</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Zeitlimit</translation>
    </message>
    <message>
        <source>Packet size</source>
        <translation>Paketgröße</translation>
    </message>
    <message>
        <source>Retries</source>
        <translation>Wiederholungen</translation>
    </message>
    <message>
        <source>Audible</source>
        <translation>Akustisch</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>RTT</source>
        <translation>RTT</translation>
    </message>
    <message>
        <source>Avg RTT</source>
        <translation>Mittl. RTT</translation>
    </message>
    <message>
        <source>Loss</source>
        <translation>Verlust</translation>
    </message>
    <message>
        <source>Uptime 24h</source>
        <translation>Verfügbarkeit 24 h</translation>
    </message>
    <message>
        <source>Uptime 30d</source>
        <translation>Verfügbarkeit 30 T</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausiert</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
</context>
<context>
    <name>DialogControls</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Übernehmen</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Beliebig</translation>
    </message>
</context>
<context>
    <name>EmailTest</name>
    <message>
        <source>Trust exactly this certificate for this server from now on?</source>
        <translation>Genau diesem Zertifikat für diesen Server künftig vertrauen?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>E-mail Test</source>
        <translation>E-Mail-Test</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Wird abgebrochen...</translation>
    </message>
</context>
<context>
    <name>GraphPalette</name>
    <message>
        <source>median</source>
        <translation>Median</translation>
    </message>
    <message>
        <source>loss up to 10 %</source>
        <translation>Verlust bis 10 %</translation>
    </message>
    <message>
        <source>more loss</source>
        <translation>mehr Verlust</translation>
    </message>
    <message>
        <source>spread</source>
        <translation>Streuung</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>unknown host</source>
        <translation>unbekannter Host</translation>
    </message>
    <message>
        <source>own network down</source>
        <translation>eigenes Netz ausgefallen</translation>
    </message>
</context>
<context>
    <name>HostListEditor</name>
    <message>
        <source>Unable to set timer!</source>
        <translation>Der Zeitgeber kann nicht gestellt werden!</translation>
    </message>
    <message>
        <source>Unable to kill timer!</source>
        <translation>Der Zeitgeber kann nicht angehalten werden!</translation>
    </message>
    <message>
        <source>%1 comes from the hosts file; it is changed there.</source>
        <translation>%1 stammt aus der Hostdatei und wird dort geändert.</translation>
    </message>
    <message>
        <source>Are you sure you wish to remove this host?</source>
        <translation>Möchten Sie diesen Host wirklich entfernen?</translation>
    </message>
    <message>
        <source>Are you sure you wish to remove these hosts?</source>
        <translation>Möchten Sie diese Hosts wirklich entfernen?</translation>
    </message>
    <message>
        <source>Unable to stop monitor!</source>
        <translation>Die Überwachung kann nicht angehalten werden!</translation>
    </message>
    <message>
        <source>Unable to start monitor!</source>
        <translation>Die Überwachung kann nicht gestartet werden!</translation>
    </message>
</context>
<context>
    <name>HostRow</name>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>Sek.</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>Bytes</translation>
    </message>
</context>
<context>
    <name>KindPanels</name>
    <message>
        <source>Pla&amp;y sound repeatedly</source>
        <translation>Ton wieder&amp;holen</translation>
    </message>
    <message>
        <source>&amp;Icon:</source>
        <translation>&amp;Symbol:</translation>
    </message>
    <message>
        <source>A&amp;lways on top </source>
        <translation>&amp;Immer im Vordergrund </translation>
    </message>
    <message>
        <source>Cl&amp;ose manually</source>
        <translation>Von &amp;Hand schließen</translation>
    </message>
    <message>
        <source>&amp;First after</source>
        <translation>&amp;Zuerst nach</translation>
    </message>
    <message>
        <source>E&amp;very</source>
        <translation>&amp;Dann alle</translation>
    </message>
    <message>
        <source>A&amp;lerts:</source>
        <translation>Ala&amp;rme:</translation>
    </message>
    <message>
        <source>&amp;Every</source>
        <translation>&amp;Dann alle</translation>
    </message>
    <message>
        <source>A&amp;udible</source>
        <translation>Ak&amp;ustisch</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>Audible</source>
        <translation>Akustisch</translation>
    </message>
    <message>
        <source>&amp;Use Default</source>
        <translation>Standard &amp;verwenden</translation>
    </message>
    <message>
        <source>&amp;Message</source>
        <translation>&amp;Meldung</translation>
    </message>
    <message>
        <source>S&amp;ettings...</source>
        <translation>Ei&amp;nstellungen...</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message>
        <source>E-mai&amp;l</source>
        <translation>E-Mai&amp;l</translation>
    </message>
    <message>
        <source>Setti&amp;ngs...</source>
        <translation>Einstellun&amp;gen...</translation>
    </message>
    <message>
        <source>Unrecognized e-mail data.</source>
        <translation>Ungültige E-Mail-Angaben.</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Send new hosts&apos; failures &amp;by e-mail</source>
        <translation>Fehlschläge neuer Hosts per E-&amp;Mail senden</translation>
    </message>
    <message>
        <source>Use &amp;Default</source>
        <translation>Standard &amp;verwenden</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Settin&amp;gs...</source>
        <translation>Ein&amp;stellungen...</translation>
    </message>
    <message>
        <source>Unrecognized file data.</source>
        <translation>Ungültige Dateiangaben.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>E&amp;xecute the file on new hosts&apos; failures</source>
        <translation>Bei Fehlschlägen neuer Hosts die Datei aus&amp;führen</translation>
    </message>
    <message>
        <source>Notifi&amp;cation</source>
        <translation>Benachri&amp;chtigung</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>Notification</source>
        <translation>Benachrichtigung</translation>
    </message>
    <message>
        <source>&amp;Notify new hosts&apos; failures on the desktop</source>
        <translation>Fehlschläge neuer Hosts auf dem Desktop &amp;melden</translation>
    </message>
    <message>
        <source>Push</source>
        <translation>Push</translation>
    </message>
    <message>
        <source>Unrecognized push data.</source>
        <translation>Ungültige Push-Angaben.</translation>
    </message>
    <message>
        <source>Push new hosts&apos; failures to a phone or &amp;chat</source>
        <translation>Fehlschläge neuer Hosts an Telefon oder &amp;Chat senden</translation>
    </message>
</context>
<context>
    <name>PauseMenu</name>
    <message>
        <source>1&amp;5 minutes</source>
        <translation>1&amp;5 Minuten</translation>
    </message>
    <message>
        <source>&amp;1 hour</source>
        <translation>&amp;1 Stunde</translation>
    </message>
    <message>
        <source>&amp;4 hours</source>
        <translation>&amp;4 Stunden</translation>
    </message>
    <message>
        <source>&amp;Until resumed</source>
        <translation>&amp;Bis zur Fortsetzung</translation>
    </message>
    <message>
        <source>&amp;Pause Alerts</source>
        <translation>Alarme &amp;pausieren</translation>
    </message>
    <message>
        <source>Res&amp;ume Alerts</source>
        <translation>Alarme &amp;fortsetzen</translation>
    </message>
    <message>
        <source>until resumed</source>
        <translation>bis zur Fortsetzung</translation>
    </message>
    <message>
        <source>until %1</source>
        <translation>bis %1</translation>
    </message>
</context>
<context>
    <name>ProgramMenu</name>
    <message>
        <source>&amp;Stop Monitoring</source>
        <translation>Überwachung &amp;anhalten</translation>
    </message>
    <message>
        <source>&amp;Start Monitoring</source>
        <translation>Überwachung &amp;starten</translation>
    </message>
    <message>
        <source>&amp;Kestrelon</source>
        <translation>&amp;Kestrelon</translation>
    </message>
    <message>
        <source>&amp;About Kestrelon</source>
        <translation>&amp;Über Kestrelon</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>Verifying host...</source>
        <translation>Host wird geprüft...</translation>
    </message>
    <message>
        <source>Host is alive</source>
        <translation>Host ist erreichbar</translation>
    </message>
    <message>
        <source>Unknown host</source>
        <translation>Unbekannter Host</translation>
    </message>
    <message>
        <source>No answer from host</source>
        <translation>Keine Antwort vom Host</translation>
    </message>
    <message>
        <source>Service OK</source>
        <translation>Dienst OK</translation>
    </message>
    <message>
        <source>Service failed</source>
        <translation>Dienst ausgefallen</translation>
    </message>
</context>
<context>
    <name>TestMessageBox</name>
    <message>
        <source>This is a message sent automatically by Kestrelon while testing the settings for message alert notification.</source>
        <translation>Dies ist eine Meldung, die Kestrelon beim Testen der Einstellungen für Meldungsalarme automatisch anzeigt.</translation>
    </message>
    <message>
        <source>Kestrelon Test Message</source>
        <translation>Kestrelon-Testmeldung</translation>
    </message>
    <message>
        <source>

This message box will be closed in %d seconds...</source>
        <translation>

Dieses Meldungsfenster schließt sich in %d Sekunden...</translation>
    </message>
</context>
<context>
    <name>TrayTip</name>
    <message>
        <source>1 host failing: </source>
        <translation>1 Host fällt aus: </translation>
    </message>
    <message>
        <source>%1 hosts failing: </source>
        <translation>%1 Hosts fallen aus: </translation>
    </message>
</context>
<context>
    <name>kestrelon::AlertScheduleGroup</name>
    <message>
        <source>Alert Schedule</source>
        <translation>Alarmzeitplan</translation>
    </message>
    <message>
        <source>failures</source>
        <translation>Fehlschläge</translation>
    </message>
    <message>
        <source>&amp;First after</source>
        <translation>&amp;Zuerst nach</translation>
    </message>
    <message>
        <source>&amp;Every</source>
        <translation>&amp;Dann alle</translation>
    </message>
    <message>
        <source>Ale&amp;rts:</source>
        <translation>Ala&amp;rme:</translation>
    </message>
</context>
<context>
    <name>kestrelon::AlertSettingsDialog</name>
    <message>
        <source>Pl&amp;ay sound repeatedly</source>
        <translation>Ton wieder&amp;holen</translation>
    </message>
    <message>
        <source>&amp;Icon:</source>
        <translation>&amp;Symbol:</translation>
    </message>
    <message>
        <source>&amp;Icon</source>
        <translation>&amp;Symbol</translation>
    </message>
    <message>
        <source>&amp;Always on top </source>
        <translation>&amp;Immer im Vordergrund </translation>
    </message>
    <message>
        <source>C&amp;lose manually</source>
        <translation>&amp;Von Hand schließen</translation>
    </message>
    <message>
        <source>&amp;First after</source>
        <translation>&amp;Zuerst nach</translation>
    </message>
    <message>
        <source>E&amp;very</source>
        <translation>&amp;Dann alle</translation>
    </message>
    <message>
        <source>&amp;Alerts:</source>
        <translation>Ala&amp;rme:</translation>
    </message>
    <message>
        <source>Audible Settings</source>
        <translation>Einstellungen: Akustisch</translation>
    </message>
    <message>
        <source>Message Setting</source>
        <translation>Einstellung: Meldung</translation>
    </message>
    <message>
        <source>Message Settings</source>
        <translation>Einstellungen: Meldung</translation>
    </message>
    <message>
        <source>E-mail Settings</source>
        <translation>Einstellungen: E-Mail</translation>
    </message>
    <message>
        <source>Notification Settings</source>
        <translation>Einstellungen: Benachrichtigung</translation>
    </message>
    <message>
        <source>Push Settings</source>
        <translation>Einstellungen: Push</translation>
    </message>
    <message>
        <source>File Settings</source>
        <translation>Einstellungen: Datei</translation>
    </message>
</context>
<context>
    <name>kestrelon::AudiblePanel</name>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Testen</translation>
    </message>
    <message>
        <source>&amp;Stop Sound</source>
        <translation>Ton &amp;stoppen</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>&amp;Play the system alert sound</source>
        <translation>System-Alarmton &amp;abspielen</translation>
    </message>
    <message>
        <source>P&amp;lay WAV file:</source>
        <translation>&amp;WAV-Datei abspielen:</translation>
    </message>
    <message>
        <source>WAV file</source>
        <translation>WAV-Datei</translation>
    </message>
    <message>
        <source>Unrecognized file data.</source>
        <translation>Ungültige Dateiangaben.</translation>
    </message>
    <message>
        <source>WAV Files (*.wav);;All Files (*)</source>
        <translation>WAV-Dateien (*.wav);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>kestrelon::CAboutCtrl</name>
    <message>
        <source>About Kestrelon</source>
        <translation>Über Kestrelon</translation>
    </message>
</context>
<context>
    <name>kestrelon::CAboutDlg</name>
    <message>
        <source>About Kestrelon</source>
        <translation>Über Kestrelon</translation>
    </message>
</context>
<context>
    <name>kestrelon::CDetailsDlg</name>
    <message>
        <source>Monitor</source>
        <translation>Überwachung</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Ereignisse</translation>
    </message>
    <message>
        <source>Hosts</source>
        <translation>Hosts</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;Edit...</source>
        <translation>&amp;Bearbeiten...</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Stop Sound</source>
        <translation>&amp;Ton aus</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>Re&amp;fresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>Akt&amp;ualisieren</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Optionen...</translation>
    </message>
    <message>
        <source>O&amp;ptions...</source>
        <translation>O&amp;ptionen...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>The event log is too large to be shown.</source>
        <translation>Das Ereignisprotokoll ist zu groß, um es anzuzeigen.</translation>
    </message>
    <message>
        <source>LOG Files (*.log)</source>
        <translation>LOG-Dateien (*.log)</translation>
    </message>
    <message>
        <source>&amp;History...</source>
        <translation>&amp;Verlauf...</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
</context>
<context>
    <name>kestrelon::CEventsOptionsSheet</name>
    <message>
        <source>Show Fields</source>
        <translation>Angezeigte Felder</translation>
    </message>
</context>
<context>
    <name>kestrelon::CHistoryDlg</name>
    <message>
        <source>Uptime:</source>
        <translation>Verfügbarkeit:</translation>
    </message>
    <message>
        <source>Outages:</source>
        <translation>Ausfälle:</translation>
    </message>
    <message>
        <source>Longest outage:</source>
        <translation>Längster Ausfall:</translation>
    </message>
    <message>
        <source>Average RTT:</source>
        <translation>Mittlere RTT:</translation>
    </message>
    <message>
        <source>Median RTT:</source>
        <translation>Median-RTT:</translation>
    </message>
    <message>
        <source>95th percentile RTT:</source>
        <translation>RTT (95. Perzentil):</translation>
    </message>
    <message>
        <source>Loss:</source>
        <translation>Verlust:</translation>
    </message>
    <message>
        <source>%1 sec</source>
        <translation>%1 Sek.</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 d %2 h</source>
        <translation>%1 T %2 h</translation>
    </message>
    <message>
        <source>No history is kept.</source>
        <translation>Es wird kein Verlauf geführt.</translation>
    </message>
    <message>
        <source>History is paused: %1 It goes on by itself once that is mended.</source>
        <translation>Der Verlauf ruht: %1 Er läuft von selbst weiter, sobald das behoben ist.</translation>
    </message>
    <message>
        <source>A damaged history file was moved to %1 and a new one started.</source>
        <translation>Eine beschädigte Verlaufsdatei wurde nach %1 verschoben und eine neue begonnen.</translation>
    </message>
    <message>
        <source>Old checks are kept as they are, because %1</source>
        <translation>Alte Prüfungen bleiben unverändert erhalten, denn %1</translation>
    </message>
    <message>
        <source>Kestrelon - History - </source>
        <translation>Kestrelon - Verlauf - </translation>
    </message>
    <message>
        <source>&amp;Range:</source>
        <translation>&amp;Zeitraum:</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>&amp;Exportieren...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>The history file cannot be read: %1</source>
        <translation>Die Verlaufsdatei kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>CSV Files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Unable to write %1.</source>
        <translation>%1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 Stunde</translation>
    </message>
    <message>
        <source>24 hours</source>
        <translation>24 Stunden</translation>
    </message>
    <message>
        <source>7 days</source>
        <translation>7 Tage</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30 Tage</translation>
    </message>
    <message>
        <source>1 year</source>
        <translation>1 Jahr</translation>
    </message>
</context>
<context>
    <name>kestrelon::CMainFrame</name>
    <message>
        <source>Kestrelon is started</source>
        <translation>Kestrelon ist gestartet</translation>
    </message>
    <message>
        <source>Kestrelon is stoped</source>
        <translation>Kestrelon ist angehalten</translation>
    </message>
    <message>
        <source>Unable to start monitor!</source>
        <translation>Die Überwachung kann nicht gestartet werden!</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Starten</translation>
    </message>
    <message>
        <source>1 host paused</source>
        <translation>1 Host pausiert</translation>
    </message>
    <message>
        <source>%1 hosts paused</source>
        <translation>%1 Hosts pausiert</translation>
    </message>
    <message>
        <source>Network connection lost</source>
        <translation>Netzwerkverbindung verloren</translation>
    </message>
    <message>
        <source>Unable to stop monitor!</source>
        <translation>Die Überwachung kann nicht angehalten werden!</translation>
    </message>
</context>
<context>
    <name>kestrelon::CMonitorApp</name>
    <message>
        <source>Kestrelon lives in the system tray, and this desktop has none.

Start a panel with a system tray (on GNOME, enable the AppIndicator and KStatusNotifierItem Support extension), then start Kestrelon again.</source>
        <translation>Kestrelon wohnt im Systembereich der Kontrollleiste, und diese Arbeitsumgebung hat keinen.

Starten Sie eine Leiste mit Systembereich (unter GNOME die Erweiterung „AppIndicator and KStatusNotifierItem Support“ aktivieren) und starten Sie Kestrelon dann erneut.</translation>
    </message>
</context>
<context>
    <name>kestrelon::CMonitorOptionsRecoveryPage</name>
    <message>
        <source>&amp;Notify recovery by e-mail when a host that alerted is back</source>
        <translation>Rückkehr eines alarmierten Hosts per E-Mail &amp;melden</translation>
    </message>
    <message>
        <source>&amp;Count failures in a row: a good result starts the alert schedules again</source>
        <translation>Fehlschläge in &amp;Folge zählen: ein gutes Ergebnis startet die Alarmzeitpläne neu</translation>
    </message>
    <message>
        <source>When a Host Is Back</source>
        <translation>Wenn ein Host zurück ist</translation>
    </message>
    <message>
        <source>&amp;Use Default</source>
        <translation>&amp;Standard verwenden</translation>
    </message>
</context>
<context>
    <name>kestrelon::CMonitorOptionsSheet</name>
    <message>
        <source>Show Fields</source>
        <translation>Angezeigte Felder</translation>
    </message>
    <message>
        <source>TCP/IP</source>
        <translation>TCP/IP</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>Rückkehr</translation>
    </message>
</context>
<context>
    <name>kestrelon::CMonitorOptionsTCPIPPage</name>
    <message>
        <source>ICMP Settings</source>
        <translation>ICMP-Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Timeout:</source>
        <translation>&amp;Zeitlimit:</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>Sek.</translation>
    </message>
    <message>
        <source>&amp;Packet size:</source>
        <translation>&amp;Paketgröße:</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>&amp;Retries:</source>
        <translation>&amp;Wiederholungen:</translation>
    </message>
    <message>
        <source>IP &amp;version:</source>
        <translation>IP-&amp;Version:</translation>
    </message>
    <message>
        <source>&amp;Use Default</source>
        <translation>&amp;Standard verwenden</translation>
    </message>
</context>
<context>
    <name>kestrelon::CSystemTray</name>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Help Topics</source>
        <translation>&amp;Hilfethemen</translation>
    </message>
    <message>
        <source>&amp;Kestrelon Online</source>
        <translation>&amp;Kestrelon online</translation>
    </message>
    <message>
        <source>&amp;What&apos;s New</source>
        <translation>&amp;Neuigkeiten</translation>
    </message>
    <message>
        <source>&amp;Frequently Asked Questions</source>
        <translation>&amp;Häufige Fragen</translation>
    </message>
    <message>
        <source>&amp;Contact Us</source>
        <translation>&amp;Kontakt</translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation>&amp;Support</translation>
    </message>
    <message>
        <source>&amp;Kestrelon Home Page</source>
        <translation>&amp;Website von Kestrelon</translation>
    </message>
    <message>
        <source>&amp;About Kestrelon</source>
        <translation>&amp;Über Kestrelon</translation>
    </message>
    <message>
        <source>&amp;Details...</source>
        <translation>&amp;Details...</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
</context>
<context>
    <name>kestrelon::DesktopNotifier</name>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Pause 1 hour</source>
        <translation>1 Stunde pausieren</translation>
    </message>
</context>
<context>
    <name>kestrelon::EchoGroup</name>
    <message>
        <source>Echoes and Slow Hosts</source>
        <translation>Echos und langsame Hosts</translation>
    </message>
    <message>
        <source>Echoes:</source>
        <translation>Echos:</translation>
    </message>
    <message>
        <source>per check</source>
        <translation>je Prüfung</translation>
    </message>
    <message>
        <source>Echo spacing:</source>
        <translation>Echo-Abstand:</translation>
    </message>
    <message>
        <source>Slow above:</source>
        <translation>Langsam über:</translation>
    </message>
    <message>
        <source>ms median (0 off)</source>
        <translation>ms Median (0 aus)</translation>
    </message>
    <message>
        <source>Loss above:</source>
        <translation>Verlust über:</translation>
    </message>
    <message>
        <source>% (0 off)</source>
        <translation>% (0 aus)</translation>
    </message>
    <message>
        <source>Slow checks:</source>
        <translation>Langsame Prüfungen:</translation>
    </message>
    <message>
        <source>in a row</source>
        <translation>in Folge</translation>
    </message>
</context>
<context>
    <name>kestrelon::EmailPanel</name>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>&amp;Server:</source>
        <translation>&amp;Server:</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>Se&amp;curity:</source>
        <translation>Si&amp;cherheit:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>S&amp;ender:</source>
        <translation>A&amp;bsender:</translation>
    </message>
    <message>
        <source>&amp;Recipient:</source>
        <translation>&amp;Empfänger:</translation>
    </message>
    <message>
        <source>S&amp;ubject:</source>
        <translation>Betre&amp;ff:</translation>
    </message>
    <message>
        <source>&amp;Message:</source>
        <translation>&amp;Nachricht:</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Testen</translation>
    </message>
    <message>
        <source>Unrecognized server data.</source>
        <translation>Ungültige Serverangaben.</translation>
    </message>
    <message>
        <source>Unrecognized sender data.</source>
        <translation>Ungültige Absenderangaben.</translation>
    </message>
    <message>
        <source>Unrecognized recipient data.</source>
        <translation>Ungültige Empfängerangaben.</translation>
    </message>
</context>
<context>
    <name>kestrelon::EventsModel</name>
    <message>
        <source>Older results not shown: %1 (the log is too large to show whole)</source>
        <translation>Ältere Ergebnisse nicht angezeigt: %1 (das Protokoll ist zu groß, um es ganz anzuzeigen)</translation>
    </message>
</context>
<context>
    <name>kestrelon::FilePanel</name>
    <message>
        <source>Exe&amp;cute a File</source>
        <translation>Datei &amp;ausführen</translation>
    </message>
    <message>
        <source>File to execute</source>
        <translation>Auszuführende Datei</translation>
    </message>
    <message>
        <source>Normal window</source>
        <translation>Normales Fenster</translation>
    </message>
    <message>
        <source>Minimized</source>
        <translation>Minimiert</translation>
    </message>
    <message>
        <source>Maximized</source>
        <translation>Maximiert</translation>
    </message>
    <message>
        <source>&amp;Parameters:</source>
        <translation>&amp;Parameter:</translation>
    </message>
    <message>
        <source>&amp;Start in:</source>
        <translation>&amp;Starten in:</translation>
    </message>
    <message>
        <source>&amp;Mode:</source>
        <translation>&amp;Modus:</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Testen</translation>
    </message>
    <message>
        <source>Error occurred during file execution!</source>
        <translation>Beim Ausführen der Datei ist ein Fehler aufgetreten!</translation>
    </message>
    <message>
        <source>Unrecognized file data.</source>
        <translation>Ungültige Dateiangaben.</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>kestrelon::HelpViewer</name>
    <message>
        <source>HTML Help error! Please contact your program vendor.</source>
        <translation>Fehler der HTML-Hilfe! Bitte wenden Sie sich an den Hersteller des Programms.</translation>
    </message>
    <message>
        <source>Navigation</source>
        <translation>Navigation</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>&amp;Forward</source>
        <translation>&amp;Vorwärts</translation>
    </message>
    <message>
        <source>&amp;Home</source>
        <translation>&amp;Startseite</translation>
    </message>
    <message>
        <source>Kestrelon Help</source>
        <translation>Kestrelon-Hilfe</translation>
    </message>
    <message>
        <source>Kestrelon Help - </source>
        <translation>Kestrelon-Hilfe - </translation>
    </message>
</context>
<context>
    <name>kestrelon::HistoryGraph</name>
    <message>
        <source>History graph</source>
        <translation>Verlaufsdiagramm</translation>
    </message>
    <message>
        <source>%1 checks, %2 failed, %3 unknown</source>
        <translation>%1 Prüfungen, %2 fehlgeschlagen, %3 unbekannt</translation>
    </message>
    <message>
        <source>min %1, avg %2, max %3 ms</source>
        <translation>min. %1, Mittel %2, max. %3 ms</translation>
    </message>
</context>
<context>
    <name>kestrelon::HostDialog</name>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>&amp;Host:</source>
        <translation>&amp;Host:</translation>
    </message>
    <message>
        <source>IP version:</source>
        <translation>IP-Version:</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Dienst</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Verifizieren</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>Pr&amp;otocol:</source>
        <translation>Pr&amp;otokoll:</translation>
    </message>
    <message>
        <source>&amp;Description:</source>
        <translation>&amp;Beschreibung:</translation>
    </message>
    <message>
        <source>&amp;Interval:</source>
        <translation>&amp;Intervall:</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>Depends on:</source>
        <translation>Hängt ab von:</translation>
    </message>
    <message>
        <source>ICMP Settings</source>
        <translation>ICMP-Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Timeout:</source>
        <translation>&amp;Zeitlimit:</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>Sek.</translation>
    </message>
    <message>
        <source>P&amp;acket size:</source>
        <translation>P&amp;aketgröße:</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>&amp;Retries:</source>
        <translation>&amp;Wiederholungen:</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>Alarme</translation>
    </message>
    <message>
        <source>%1 alert settings</source>
        <translation>Alarmeinstellungen: %1</translation>
    </message>
    <message>
        <source>Notify recover&amp;y</source>
        <translation>&amp;Rückkehr melden</translation>
    </message>
    <message>
        <source>Count failures in a ro&amp;w</source>
        <translation>Fehlschläge in &amp;Folge zählen</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keiner)</translation>
    </message>
</context>
<context>
    <name>kestrelon::MessagePanel</name>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;Text:</source>
        <translation>&amp;Text:</translation>
    </message>
    <message>
        <source>&amp;Close after</source>
        <translation>Schließen &amp;nach</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>Sek.</translation>
    </message>
    <message>
        <source>Seconds before the message closes</source>
        <translation>Sekunden, bis sich die Meldung schließt</translation>
    </message>
    <message>
        <source>Te&amp;st</source>
        <translation>T&amp;esten</translation>
    </message>
</context>
<context>
    <name>kestrelon::MetricsGroup</name>
    <message>
        <source>Metrics</source>
        <translation>Metriken</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
    <message>
        <source>Where Prometheus scrapes this monitor: a port (9917) for this computer only, an address and a port (192.0.2.7:9917 or [::1]:9917), or empty for none.</source>
        <translation>Wo Prometheus diese Überwachung abfragt: ein Port (9917) nur für diesen Rechner, eine Adresse mit Port (192.0.2.7:9917 oder [::1]:9917) oder leer für keinen.</translation>
    </message>
    <message>
        <source>&amp;Listen:</source>
        <translation>&amp;Lauschen auf:</translation>
    </message>
    <message>
        <source>No metrics are served.</source>
        <translation>Es werden keine Metriken bereitgestellt.</translation>
    </message>
    <message>
        <source>Served at %1</source>
        <translation>Bereitgestellt unter %1</translation>
    </message>
    <message>
        <source>Unrecognized listen address. Type a port (9917), an address and a port (192.0.2.7:9917 or [::1]:9917), or nothing to serve no metrics.</source>
        <translation>Ungültige Adresse. Geben Sie einen Port (9917), eine Adresse mit Port (192.0.2.7:9917 oder [::1]:9917) oder nichts ein, um keine Metriken bereitzustellen.</translation>
    </message>
</context>
<context>
    <name>kestrelon::MonitorListModel</name>
    <message>
        <source>Alerts held back: %1, which this host depends on, is down</source>
        <translation>Alarme zurückgehalten: %1, von dem dieser Host abhängt, ist ausgefallen</translation>
    </message>
    <message>
        <source>Median round trip of the last check&apos;s echoes</source>
        <translation>Median der Umlaufzeit der Echos der letzten Prüfung</translation>
    </message>
    <message>
        <source>Average round trip over the last %1 checks since monitoring started</source>
        <translation>Mittlere Umlaufzeit über die letzten %1 Prüfungen seit Beginn der Überwachung</translation>
    </message>
    <message>
        <source>Echoes unanswered over the last %1 checks since monitoring started</source>
        <translation>Unbeantwortete Echos über die letzten %1 Prüfungen seit Beginn der Überwachung</translation>
    </message>
</context>
<context>
    <name>kestrelon::NotificationPanel</name>
    <message>
        <source>A notification in the desktop&apos;s notification area, with the actions Details and Pause 1 hour; the tray icon&apos;s balloon where the desktop has no notification service.</source>
        <translation>Eine Benachrichtigung im Benachrichtigungsbereich der Arbeitsumgebung mit den Aktionen „Details“ und „1 Stunde pausieren“; die Sprechblase des Leistensymbols, wo die Arbeitsumgebung keinen Benachrichtigungsdienst hat.</translation>
    </message>
</context>
<context>
    <name>kestrelon::PropertySheet</name>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
</context>
<context>
    <name>kestrelon::PushPanel</name>
    <message>
        <source>Send a push when the host is bac&amp;k</source>
        <translation>Push senden, wenn der Host wieder &amp;erreichbar ist</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Testen</translation>
    </message>
    <message>
        <source>Body for...</source>
        <translation>Inhalt für...</translation>
    </message>
    <message>
        <source>Left empty: the one in the keyring</source>
        <translation>Leer: der aus dem Schlüsselbund</translation>
    </message>
    <message>
        <source>Name: value, one a line; {secret}: the token</source>
        <translation>Name: Wert, einer je Zeile; {secret}: das Token</translation>
    </message>
    <message>
        <source>Ser&amp;vice:</source>
        <translation>D&amp;ienst:</translation>
    </message>
    <message>
        <source>UR&amp;L:</source>
        <translation>UR&amp;L:</translation>
    </message>
    <message>
        <source>R&amp;oom ID:</source>
        <translation>R&amp;aum-ID:</translation>
    </message>
    <message>
        <source>&amp;Method:</source>
        <translation>&amp;Methode:</translation>
    </message>
    <message>
        <source>&amp;Headers:</source>
        <translation>&amp;Kopfzeilen:</translation>
    </message>
    <message>
        <source>&amp;Preset:</source>
        <translation>V&amp;orlage:</translation>
    </message>
    <message>
        <source>&amp;Body:</source>
        <translation>In&amp;halt:</translation>
    </message>
    <message>
        <source>Token or pass&amp;word:</source>
        <translation>Token oder Pass&amp;wort:</translation>
    </message>
    <message>
        <source>Unrecognized URL data.</source>
        <translation>Ungültige URL-Angaben.</translation>
    </message>
    <message>
        <source>Unrecognized room data.</source>
        <translation>Ungültige Raumangaben.</translation>
    </message>
    <message>
        <source>Trust exactly this certificate for this server from now on?</source>
        <translation>Genau diesem Zertifikat für diesen Server künftig vertrauen?</translation>
    </message>
    <message>
        <source>The push service took the test message.</source>
        <translation>Der Push-Dienst hat die Testnachricht angenommen.</translation>
    </message>
    <message>
        <source>The test message was not taken.</source>
        <translation>Die Testnachricht wurde nicht angenommen.</translation>
    </message>
</context>
<context>
    <name>kestrelon::ShowFieldsPage</name>
    <message>
        <source>Fields to show</source>
        <translation>Anzuzeigende Felder</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Alle auswählen</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>&amp;Keine auswählen</translation>
    </message>
    <message>
        <source>&amp;Use Default</source>
        <translation>&amp;Standard verwenden</translation>
    </message>
</context>
<context>
    <name>kestrelon::SignInFields</name>
    <message>
        <source>Sign &amp;in</source>
        <translation>&amp;Anmelden</translation>
    </message>
    <message>
        <source>User &amp;name:</source>
        <translation>Ben&amp;utzername:</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>Pass&amp;wort:</translation>
    </message>
    <message>
        <source>Unrecognized user name data.</source>
        <translation>Ungültige Angaben zum Benutzernamen.</translation>
    </message>
    <message>
        <source>Kept in the desktop keyring as %1, for every host that signs in to that account.</source>
        <translation>Im Schlüsselbund der Arbeitsumgebung als %1 abgelegt, für jeden Host, der sich bei diesem Konto anmeldet.</translation>
    </message>
    <message>
        <source>Stored in the keyring</source>
        <translation>Im Schlüsselbund gespeichert</translation>
    </message>
</context>
</TS>
