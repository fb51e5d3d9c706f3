<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TDialog</name>
    <message>
        <source>The device is not ready yet.</source>
        <translation>Das Gerät ist noch nicht bereit.</translation>
    </message>
    <message>
        <source>The device is not responding.</source>
        <translation>Das Gerät antwortet nicht.</translation>
    </message>
    <message>
        <source>The device is disconnected.</source>
        <translation>Das Gerät ist nicht verbunden.</translation>
    </message>
    <message>
        <source>The program is ending.</source>
        <translation>Das Programm wird beendet.</translation>
    </message>
    <message>
        <source>The service is stopped.</source>
        <translation>Der Dienst ist beendet.</translation>
    </message>
</context>
<context>
    <name>TProfileFailure</name>
    <message>
        <source>invalid profile name &quot;%1&quot;: use 1 to 32 ASCII letters, digits, spaces, &apos;-&apos; or &apos;_&apos;</source>
        <translation>ungültiger Profilname „%1“: 1 bis 32 ASCII-Buchstaben, Ziffern, Leerzeichen, „-“ oder „_“ verwenden</translation>
    </message>
    <message>
        <source>invalid profile name &quot;%1&quot;: a name neither starts nor ends with a space</source>
        <translation>ungültiger Profilname „%1“: ein Name beginnt und endet nicht mit einem Leerzeichen</translation>
    </message>
    <message>
        <source>%1: [%2] %3 is given twice</source>
        <translation>%1: [%2] %3 steht doppelt</translation>
    </message>
    <message>
        <source>%1: [%2] %3: %4</source>
        <translation>%1: [%2] %3: %4</translation>
    </message>
    <message>
        <source>not a sensor id (probe:1 to probe:8, or hwmon:CHIP/LABEL)</source>
        <translation>keine Sensorkennung (probe:1 bis probe:8 oder hwmon:CHIP/LABEL)</translation>
    </message>
    <message>
        <source>a curve has at most 8 inputs</source>
        <translation>eine Kurve hat höchstens 8 Eingänge</translation>
    </message>
    <message>
        <source>a curve has at most 8 points</source>
        <translation>eine Kurve hat höchstens 8 Punkte</translation>
    </message>
    <message>
        <source>a curve needs at least one input</source>
        <translation>eine Kurve braucht mindestens einen Eingang</translation>
    </message>
    <message>
        <source>a curve needs at least two points</source>
        <translation>eine Kurve braucht mindestens zwei Punkte</translation>
    </message>
    <message>
        <source>not TEMP:POWER in whole degrees and percent</source>
        <translation>nicht TEMP:LEISTUNG in ganzen Grad und Prozent</translation>
    </message>
    <message>
        <source>the temperature must lie from 0 to 125 °C</source>
        <translation>die Temperatur muss zwischen 0 und 125 °C liegen</translation>
    </message>
    <message>
        <source>the power must lie from 0 to 100 %</source>
        <translation>die Leistung muss zwischen 0 und 100 % liegen</translation>
    </message>
    <message>
        <source>the temperature must be above the point before</source>
        <translation>die Temperatur muss über der des vorigen Punkts liegen</translation>
    </message>
    <message>
        <source>the power must not fall below the point before</source>
        <translation>die Leistung darf nicht unter die des vorigen Punkts fallen</translation>
    </message>
    <message>
        <source>max, average or min</source>
        <translation>max, average oder min</translation>
    </message>
    <message>
        <source>0 to 20 °C in half degrees</source>
        <translation>0 bis 20 °C in halben Grad</translation>
    </message>
    <message>
        <source>auto, or a power from 0 to 100</source>
        <translation>auto oder eine Leistung von 0 bis 100</translation>
    </message>
    <message>
        <source>%1: [%2] Alarm temperature = %3 must lie above the Full power temperature (%4) and at most at 127.5, or be 0 for no alarm</source>
        <translation>%1: [%2] Alarm temperature = %3 muss über der Full power temperature (%4) und höchstens bei 127.5 liegen oder 0 sein (kein Alarm)</translation>
    </message>
    <message>
        <source>%1: [%2] Hysteresis = %3 must not exceed the Alarm temperature (%4)</source>
        <translation>%1: [%2] Hysteresis = %3 darf die Alarm temperature (%4) nicht übersteigen</translation>
    </message>
    <message>
        <source>%1: [%2] Curve temperature %3 = %4 lies above the Full power temperature (%5)</source>
        <translation>%1: [%2] Curve temperature %3 = %4 liegt über der Full power temperature (%5)</translation>
    </message>
    <message>
        <source>the current setup</source>
        <translation>die aktuelle Einstellung</translation>
    </message>
    <message>
        <source>no profile named &quot;%1&quot; (%2)</source>
        <translation>kein Profil namens „%1“ (%2)</translation>
    </message>
    <message>
        <source>%1: [%2] %3 is missing</source>
        <translation>%1: [%2] %3 fehlt</translation>
    </message>
    <message>
        <source>%1: [%2] %3 = &quot;%4&quot; is not a valid value (%5)</source>
        <translation>%1: [%2] %3 = „%4“ ist kein gültiger Wert (%5)</translation>
    </message>
    <message>
        <source>%1: [%2] %3 = %4 is out of range (%5)</source>
        <translation>%1: [%2] %3 = %4 liegt außerhalb des Bereichs (%5)</translation>
    </message>
    <message>
        <source>%1: [%2] the curve falls: each point must lie at or above the one before it</source>
        <translation>%1: [%2] die Kurve fällt: jeder Punkt muss auf oder über dem vorigen liegen</translation>
    </message>
    <message>
        <source>%1: a value is out of range</source>
        <translation>%1: ein Wert liegt außerhalb seines Bereichs</translation>
    </message>
    <message>
        <source>%1: it is larger than 64 KiB</source>
        <translation>%1: die Datei ist größer als 64 KiB</translation>
    </message>
    <message>
        <source>%1: it is not a regular file</source>
        <translation>%1: keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>%1: it cannot be read (%2)</source>
        <translation>%1: kann nicht gelesen werden (%2)</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Unable to remove %1 (%2)</source>
        <translation>%1 kann nicht entfernt werden (%2)</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>0 or 1</source>
        <translation>0 oder 1</translation>
    </message>
    <message>
        <source>the profile sets curve mode for a channel without a software curve</source>
        <translation>das Profil setzt einen Kanal ohne Software-Kurve in den Kurvenmodus</translation>
    </message>
</context>
<context>
    <name>TProfileMenu</name>
    <message>
        <source>Full speed</source>
        <translation>Volle Leistung</translation>
    </message>
    <message>
        <source>%1 runs until %2</source>
        <translation>%1 läuft bis %2</translation>
    </message>
    <message>
        <source>%1 runs until %2, resumed after a restart</source>
        <translation>%1 läuft bis %2, nach einem Neustart fortgesetzt</translation>
    </message>
    <message>
        <source>Timed profile ended</source>
        <translation>Zeitprofil beendet</translation>
    </message>
    <message>
        <source>%1 has ended: the setup from before it is back.</source>
        <translation>%1 ist beendet: die Einstellungen von vorher gelten wieder.</translation>
    </message>
</context>
<context>
    <name>kovarin::LinkDisplay</name>
    <message>
        <source>Connected on %1</source>
        <translation>Verbunden über %1</translation>
    </message>
    <message>
        <source>Not responding on %1</source>
        <translation>Keine Antwort über %1</translation>
    </message>
    <message>
        <source>Disconnected, looking for the device…</source>
        <translation>Getrennt, das Gerät wird gesucht…</translation>
    </message>
    <message>
        <source> (not responding)</source>
        <translation> (antwortet nicht)</translation>
    </message>
    <message>
        <source> (resetting)</source>
        <translation> (wird zurückgesetzt)</translation>
    </message>
    <message>
        <source> (not fully read)</source>
        <translation> (nicht vollständig gelesen)</translation>
    </message>
    <message>
        <source> (disconnected)</source>
        <translation> (getrennt)</translation>
    </message>
    <message>
        <source>Last reading, not current: the device is not responding</source>
        <translation>Letzter Messwert, nicht aktuell: das Gerät antwortet nicht</translation>
    </message>
    <message>
        <source>Last reading, not current: the device is disconnected</source>
        <translation>Letzter Messwert, nicht aktuell: das Gerät ist getrennt</translation>
    </message>
</context>
<context>
    <name>kovarin::LiveFigures</name>
    <message>
        <source>%1 RPM</source>
        <translation>%1 U/min</translation>
    </message>
</context>
<context>
    <name>kovarin::TAboutForm</name>
    <message>
        <source>Unofficial Controller program for </source>
        <translation>Inoffizielles Steuerprogramm für </translation>
    </message>
    <message>
        <source> Kovarins</source>
        <translation> Kovarins</translation>
    </message>
    <message>
        <source>Made by </source>
        <translation>Geschrieben von </translation>
    </message>
    <message>
        <source>, who likes computers quiet and cool.</source>
        <translation>, der Rechner gern leise und kühl mag.</translation>
    </message>
    <message>
        <source>and </source>
        <translation>und </translation>
    </message>
    <message>
        <source>More projects of the author on the home page: </source>
        <translation>Weitere Projekte des Autors auf seiner Seite: </translation>
    </message>
    <message>
        <source>About...</source>
        <translation>Über...</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Settings: %1</source>
        <translation>Einstellungen: %1</translation>
    </message>
</context>
<context>
    <name>kovarin::TAlarmDesk</name>
    <message>
        <source>Channel %1</source>
        <translation>Kanal %1</translation>
    </message>
    <message>
        <source>Sensor %1</source>
        <translation>Sensor %1</translation>
    </message>
    <message>
        <source>Over-temperature: %1</source>
        <translation>Übertemperatur: %1</translation>
    </message>
    <message>
        <source>%1: %2 reads %3 °C; the alarm is set at %4 °C.</source>
        <translation>%1: %2 misst %3 °C; der Alarm liegt bei %4 °C.</translation>
    </message>
    <message>
        <source>Fan stalled: %1</source>
        <translation>Lüfter steht: %1</translation>
    </message>
    <message>
        <source>%1: the fan does not turn, driven at %2 %.</source>
        <translation>%1: Der Lüfter dreht sich nicht, angesteuert mit %2 %.</translation>
    </message>
    <message>
        <source>Fan controller lost</source>
        <translation>Lüftersteuerung verloren</translation>
    </message>
    <message>
        <source>No answer from the device on %1 for 10 s.</source>
        <translation>Seit 10 s keine Antwort vom Gerät an %1.</translation>
    </message>
    <message>
        <source>Temperature normal again: %1</source>
        <translation>Temperatur wieder normal: %1</translation>
    </message>
    <message>
        <source>%1: %2 reads %3 °C.</source>
        <translation>%1: %2 misst %3 °C.</translation>
    </message>
    <message>
        <source>Fan turns again: %1</source>
        <translation>Lüfter dreht wieder: %1</translation>
    </message>
    <message>
        <source>%1: the fan turns at %2 RPM.</source>
        <translation>%1: Der Lüfter dreht mit %2 U/min.</translation>
    </message>
    <message>
        <source>%1: the fan turns again.</source>
        <translation>%1: Der Lüfter dreht wieder.</translation>
    </message>
    <message>
        <source>Fan controller back</source>
        <translation>Lüftersteuerung wieder da</translation>
    </message>
    <message>
        <source>The device answers again on %1.</source>
        <translation>Das Gerät antwortet wieder an %1.</translation>
    </message>
    <message>
        <source>Over-temperature: %1 %2 °C</source>
        <translation>Übertemperatur: %1 %2 °C</translation>
    </message>
    <message>
        <source>Over-temperature: %1 reads %2 °C, the alarm is set at %3 °C</source>
        <translation>Übertemperatur: %1 misst %2 °C, der Alarm liegt bei %3 °C</translation>
    </message>
    <message>
        <source>Fan stalled: driven at %1 %, but not turning in two readings in a row</source>
        <translation>Lüfter steht: angesteuert mit %1 %, aber in zwei Messungen nacheinander ohne Drehung</translation>
    </message>
    <message>
        <source>RPM monitoring off; last reading %1 RPM</source>
        <translation>Drehzahlüberwachung aus; zuletzt %1 U/min</translation>
    </message>
    <message>
        <source>Fan turning; last reading %1 RPM</source>
        <translation>Lüfter dreht; zuletzt %1 U/min</translation>
    </message>
    <message>
        <source>Fan standing</source>
        <translation>Lüfter steht</translation>
    </message>
    <message>
        <source>Sensor failed: %1</source>
        <translation>Sensor ausgefallen: %1</translation>
    </message>
    <message>
        <source>%1: input %2 gives no valid reading (%3); the failsafe steers the fan.</source>
        <translation>%1: Eingang %2 liefert keinen gültigen Wert (%3); die Notfallregelung steuert den Lüfter.</translation>
    </message>
    <message>
        <source>Sensor reads again: %1</source>
        <translation>Sensor liest wieder: %1</translation>
    </message>
    <message>
        <source>%1: input %2 reads again; the curve steers the fan.</source>
        <translation>%1: Eingang %2 liest wieder; die Kurve steuert den Lüfter.</translation>
    </message>
    <message>
        <source>Sensor failed: %1 %2</source>
        <translation>Sensor ausgefallen: %1 %2</translation>
    </message>
</context>
<context>
    <name>kovarin::TApplication</name>
    <message>
        <source>Settings file</source>
        <translation>Einstellungsdatei</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>kovarin::TBusFace</name>
    <message>
        <source>The service sends a snapshot that this window cannot read: %1</source>
        <translation>Der Dienst sendet einen Schnappschuss, den dieses Fenster nicht lesen kann: %1</translation>
    </message>
</context>
<context>
    <name>kovarin::TEffectsForm</name>
    <message>
        <source>Flicker</source>
        <translation>Flackern</translation>
    </message>
    <message>
        <source>Blink</source>
        <translation>Blinken</translation>
    </message>
    <message>
        <source>Up/Down</source>
        <translation>Auf/Ab</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>EIN</translation>
    </message>
    <message>
        <source>Channel %1 ON ticks</source>
        <translation>Kanal %1 Takte EIN</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>AUS</translation>
    </message>
    <message>
        <source>Channel %1 OFF ticks</source>
        <translation>Kanal %1 Takte AUS</translation>
    </message>
    <message>
        <source>Increment:</source>
        <translation>Erhöhung:</translation>
    </message>
    <message>
        <source>Channel %1 increment</source>
        <translation>Kanal %1 Erhöhung</translation>
    </message>
    <message>
        <source>ticks.</source>
        <translation>Takte.</translation>
    </message>
    <message>
        <source>every</source>
        <translation>alle</translation>
    </message>
    <message>
        <source>Channel %1 ticks per increment</source>
        <translation>Kanal %1 Takte je Erhöhung</translation>
    </message>
    <message>
        <source>Decrement:</source>
        <translation>Verringerung:</translation>
    </message>
    <message>
        <source>Channel %1 decrement</source>
        <translation>Kanal %1 Verringerung</translation>
    </message>
    <message>
        <source>Channel %1 ticks per decrement</source>
        <translation>Kanal %1 Takte je Verringerung</translation>
    </message>
    <message>
        <source>Flicker : an attached lightsource will flicker randomly.The randomness is adjustable.
Blink: an attached lightsource will blink regularly.The ON and OFF durations are adjustable.
UpDown: an attached lightsource will light up and dimmer.The output power increments and decrements, and 
number of ticks between changes are adjustable.
Note: Each &quot;clock tick&quot; is app. 20 mSec.</source>
        <translation>Flackern: eine angeschlossene Lichtquelle flackert zufällig. Die Zufälligkeit ist einstellbar.
Blinken: eine angeschlossene Lichtquelle blinkt regelmäßig. Die Dauer von EIN und AUS ist einstellbar.
Auf/Ab: eine angeschlossene Lichtquelle wird heller und dunkler. Die Schritte der Leistung
nach oben und unten und die Zahl der Takte dazwischen sind einstellbar.
Hinweis: Ein „Takt“ dauert etwa 20 ms.</translation>
    </message>
    <message>
        <source>Effects</source>
        <translation>Effekte</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Channel %1 randomness</source>
        <translation>Kanal %1 Zufälligkeit</translation>
    </message>
    <message>
        <source>Randomness:</source>
        <translation>Zufälligkeit:</translation>
    </message>
    <message>
        <source>Channel %1 effect:</source>
        <translation>Effekt Kanal %1:</translation>
    </message>
    <message>
        <source>Channel %1 %2</source>
        <translation>Kanal %1 %2</translation>
    </message>
    <message>
        <source>About the effects</source>
        <translation>Über die Effekte</translation>
    </message>
</context>
<context>
    <name>kovarin::TFanSetupForm</name>
    <message>
        <source>Step limit:</source>
        <translation>Stufengrenze:</translation>
    </message>
    <message>
        <source>Stepup at feedback signal:</source>
        <translation>Stufe höher bei Rückmeldung:</translation>
    </message>
    <message>
        <source>Stepdown at missing signal:</source>
        <translation>Stufe tiefer ohne Signal:</translation>
    </message>
    <message>
        <source>Setup fans</source>
        <translation>Lüfter einrichten</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Fan descriptions:</source>
        <translation>Lüfterbezeichnungen:</translation>
    </message>
    <message>
        <source>Current feedback level:</source>
        <translation>Aktuelle Rückmeldung:</translation>
    </message>
    <message>
        <source>Max. RPM </source>
        <translation>Max. U/min </translation>
    </message>
    <message>
        <source>is measured at startup</source>
        <translation>wird beim Start gemessen</translation>
    </message>
    <message>
        <source>monitor RPM</source>
        <translation>Drehzahl überwachen</translation>
    </message>
    <message>
        <source>Fan %1</source>
        <translation>Lüfter %1</translation>
    </message>
    <message>
        <source>Fan %1 (%2)</source>
        <translation>Lüfter %1 (%2)</translation>
    </message>
    <message>
        <source>Fan %1 description</source>
        <translation>Lüfter %1 Bezeichnung</translation>
    </message>
    <message>
        <source>%1 feedback level</source>
        <translation>%1 Rückmeldung</translation>
    </message>
    <message>
        <source>%1 feedback number</source>
        <translation>%1 Rückmeldewert</translation>
    </message>
    <message>
        <source>%1 monitor RPM</source>
        <translation>%1 Drehzahl überwachen</translation>
    </message>
    <message>
        <source>%1 maximum RPM</source>
        <translation>%1 höchste Drehzahl</translation>
    </message>
</context>
<context>
    <name>kovarin::TForm1</name>
    <message>
        <source>by </source>
        <translation>von </translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>Kanäle:</translation>
    </message>
    <message>
        <source>Current output level:</source>
        <translation>Aktuelle Ausgangsleistung:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Active sensor:</source>
        <translation>Aktiver Sensor:</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Effect</source>
        <translation>Effekt</translation>
    </message>
    <message>
        <source>Double-click or Ctrl+H shows the history</source>
        <translation>Doppelklick oder Strg+H zeigt den Verlauf</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Kanal %1</translation>
    </message>
    <message>
        <source>Channel %1 (%2)</source>
        <translation>Kanal %1 (%2)</translation>
    </message>
    <message>
        <source>Channel %1 name</source>
        <translation>Kanal %1 Name</translation>
    </message>
    <message>
        <source>%1 output level</source>
        <translation>%1 Ausgangsleistung</translation>
    </message>
    <message>
        <source>%1 mode</source>
        <translation>%1 Modus</translation>
    </message>
    <message>
        <source>%1 active sensor</source>
        <translation>%1 aktiver Sensor</translation>
    </message>
    <message>
        <source>%1 temperature</source>
        <translation>%1 Temperatur</translation>
    </message>
    <message>
        <source>Sensor %1</source>
        <translation>Sensor %1</translation>
    </message>
    <message>
        <source>Sensor %1 (%2)</source>
        <translation>Sensor %1 (%2)</translation>
    </message>
    <message>
        <source>Sensor %1 name</source>
        <translation>Sensor %1 Name</translation>
    </message>
    <message>
        <source>Channel &amp;1</source>
        <translation>Kanal &amp;1</translation>
    </message>
    <message>
        <source>Channel &amp;2</source>
        <translation>Kanal &amp;2</translation>
    </message>
    <message>
        <source>Channel &amp;3</source>
        <translation>Kanal &amp;3</translation>
    </message>
    <message>
        <source>Channel &amp;4</source>
        <translation>Kanal &amp;4</translation>
    </message>
    <message>
        <source>&amp;Sensors</source>
        <translation>Se&amp;nsoren</translation>
    </message>
    <message>
        <source>&amp;Fans</source>
        <translation>&amp;Lüfter</translation>
    </message>
    <message>
        <source>&amp;Effects</source>
        <translation>&amp;Effekte</translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation>&amp;Allgemein</translation>
    </message>
    <message>
        <source>&amp;History</source>
        <translation>&amp;Verlauf</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>Start on &amp;login</source>
        <translation>Beim Anmelden &amp;starten</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>&amp;Notifications</source>
        <translation>Be&amp;nachrichtigungen</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>Kurve</translation>
    </message>
    <message>
        <source>Set a software curve in the channel dialog first</source>
        <translation>Zuerst im Kanaldialog eine Software-Kurve festlegen</translation>
    </message>
    <message>
        <source>The service already starts with your session; its window needs no autostart entry of its own.</source>
        <translation>Der Dienst startet bereits mit Ihrer Sitzung; sein Fenster braucht keinen eigenen Autostart-Eintrag.</translation>
    </message>
    <message>
        <source>Start on login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source> (service stopped)</source>
        <translation> (Dienst beendet)</translation>
    </message>
    <message>
        <source>Last reading, not current: the service is stopped</source>
        <translation>Letzter Messwert, nicht aktuell: der Dienst ist beendet</translation>
    </message>
    <message>
        <source>The service is stopped; waiting for it to return</source>
        <translation>Der Dienst ist beendet; warte auf seine Rückkehr</translation>
    </message>
    <message>
        <source>Read-only</source>
        <translation>Nur lesen</translation>
    </message>
</context>
<context>
    <name>kovarin::TForm3</name>
    <message>
        <source>Out of range: the settings cannot be saved</source>
        <translation>Außerhalb des Bereichs: die Einstellungen können nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Response curve:</source>
        <translation>Kennlinie:</translation>
    </message>
    <message>
        <source>Response curve</source>
        <translation>Kennlinie</translation>
    </message>
    <message>
        <source>Power:</source>
        <translation>Leistung:</translation>
    </message>
    <message>
        <source>Temp.:</source>
        <translation>Temp.:</translation>
    </message>
    <message>
        <source>Curve point %1 power</source>
        <translation>Kurvenpunkt %1 Leistung</translation>
    </message>
    <message>
        <source>Curve point %1 temperature</source>
        <translation>Kurvenpunkt %1 Temperatur</translation>
    </message>
    <message>
        <source>Sensor for this channel:</source>
        <translation>Sensor für diesen Kanal:</translation>
    </message>
    <message>
        <source>Current temperature:</source>
        <translation>Aktuelle Temperatur:</translation>
    </message>
    <message>
        <source>Activate alarm at:</source>
        <translation>Alarm auslösen bei:</translation>
    </message>
    <message>
        <source>Hysteresis:</source>
        <translation>Hysterese:</translation>
    </message>
    <message>
        <source>&amp;Save settings</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Adjusting channel %1</source>
        <translation>Kanal %1 einstellen</translation>
    </message>
    <message>
        <source>&lt;No sensor&gt;</source>
        <translation>&lt;Kein Sensor&gt;</translation>
    </message>
    <message>
        <source>point %1: %2 °C, %3 %</source>
        <translation>Punkt %1: %2 °C, %3 %</translation>
    </message>
    <message>
        <source>Power over temperature: %1.</source>
        <translation>Leistung über Temperatur: %1.</translation>
    </message>
    <message>
        <source>The curve is not valid and cannot be saved.</source>
        <translation>Die Kennlinie ist ungültig und kann nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The sensor reads %1 °C.</source>
        <translation>Der Sensor misst %1 °C.</translation>
    </message>
    <message>
        <source>The full-power temperature is above 127 °C.</source>
        <translation>Die Volllasttemperatur liegt über 127 °C.</translation>
    </message>
    <message>
        <source>The alarm is above 127 °C.</source>
        <translation>Der Alarm liegt über 127 °C.</translation>
    </message>
    <message>
        <source>The alarm is not above the full-power temperature.</source>
        <translation>Der Alarm liegt nicht über der Volllasttemperatur.</translation>
    </message>
    <message>
        <source>The hysteresis is above the alarm temperature.</source>
        <translation>Die Hysterese liegt über der Alarmtemperatur.</translation>
    </message>
    <message>
        <source>Point %1&apos;s power is above 100 %.</source>
        <translation>Die Leistung von Punkt %1 liegt über 100 %.</translation>
    </message>
    <message>
        <source>Point %1&apos;s temperature is above the full-power temperature.</source>
        <translation>Punkt %1 ist wärmer als die Volllasttemperatur.</translation>
    </message>
    <message>
        <source>Point %1&apos;s power is below point %2&apos;s.</source>
        <translation>Die Leistung von Punkt %1 liegt unter der von Punkt %2.</translation>
    </message>
    <message>
        <source>Point %1&apos;s temperature is below point %2&apos;s.</source>
        <translation>Die Temperatur von Punkt %1 liegt unter der von Punkt %2.</translation>
    </message>
    <message>
        <source>Point %1 is selected: %2 °C, %3 %.</source>
        <translation>Punkt %1 ist gewählt: %2 °C, %3 %.</translation>
    </message>
</context>
<context>
    <name>kovarin::TGeneralForm</name>
    <message>
        <source>General settings</source>
        <translation>Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>Hide on load</source>
        <translation>Beim Start verbergen</translation>
    </message>
    <message>
        <source>&amp;Reset hardware</source>
        <translation>Hardware &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Visual alarm</source>
        <translation>Optischer Alarm</translation>
    </message>
    <message>
        <source>Audible alarm</source>
        <translation>Akustischer Alarm</translation>
    </message>
    <message>
        <source>PWM Frequency</source>
        <translation>PWM-Frequenz</translation>
    </message>
    <message>
        <source>The setup from before the reset is kept as the profile &quot;%1&quot;.</source>
        <translation>Die Einstellung vor dem Zurücksetzen ist als Profil „%1“ gespeichert.</translation>
    </message>
    <message>
        <source>Reset hardware</source>
        <translation>Hardware zurücksetzen</translation>
    </message>
    <message>
        <source>The current setup could not be saved as a profile, so the hardware was not reset.

%1</source>
        <translation>Die aktuelle Einstellung konnte nicht als Profil gespeichert werden; die Hardware wurde daher nicht zurückgesetzt.

%1</translation>
    </message>
</context>
<context>
    <name>kovarin::THistoryPlot</name>
    <message>
        <source>Sensor %1</source>
        <translation>Sensor %1</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Kanal %1</translation>
    </message>
    <message>
        <source>%1: %2 to %3, latest %4</source>
        <translation>%1: %2 bis %3, zuletzt %4</translation>
    </message>
    <message>
        <source>No data in this range.</source>
        <translation>Keine Daten in diesem Zeitraum.</translation>
    </message>
    <message>
        <source>Temperatures and output levels over time</source>
        <translation>Temperaturen und Ausgangsleistungen im Zeitverlauf</translation>
    </message>
    <message>
        <source>no data</source>
        <translation>keine Daten</translation>
    </message>
</context>
<context>
    <name>kovarin::THistoryWindow</name>
    <message>
        <source>Save as CSV</source>
        <translation>Als CSV speichern</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Shows the last %1</source>
        <translation>Zeigt die letzten %1</translation>
    </message>
    <message>
        <source>Save as CSV…</source>
        <translation>Als CSV speichern…</translation>
    </message>
    <message>
        <source>Temperatures</source>
        <translation>Temperaturen</translation>
    </message>
    <message>
        <source>Output levels</source>
        <translation>Ausgangsleistungen</translation>
    </message>
    <message>
        <source>Click to hide or show this line</source>
        <translation>Klicken blendet diese Linie aus oder ein</translation>
    </message>
    <message>
        <source>Sensor %1 line</source>
        <translation>Sensor %1 Linie</translation>
    </message>
    <message>
        <source>Channel %1 line</source>
        <translation>Kanal %1 Linie</translation>
    </message>
    <message>
        <source>Sensor %1 (%2) line</source>
        <translation>Sensor %1 (%2) Linie</translation>
    </message>
    <message>
        <source>Channel %1 (%2) line</source>
        <translation>Kanal %1 (%2) Linie</translation>
    </message>
    <message>
        <source>Unable to write %1: %2
Nothing was saved.</source>
        <translation>%1 kann nicht geschrieben werden: %2
Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 h</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>24 h</source>
        <translation>24 h</translation>
    </message>
</context>
<context>
    <name>kovarin::TProfileMenu</name>
    <message>
        <source>&amp;Profiles</source>
        <translation>&amp;Profile</translation>
    </message>
    <message>
        <source>Save current as…</source>
        <translation>Aktuelle speichern als…</translation>
    </message>
    <message>
        <source>&amp;Full speed for 15 minutes</source>
        <translation>&amp;Volle Leistung für 15 Minuten</translation>
    </message>
    <message>
        <source>Delete…</source>
        <translation>Löschen…</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Save profile</source>
        <translation>Profil speichern</translation>
    </message>
    <message>
        <source>Name (ASCII letters, digits, spaces, &apos;-&apos; and &apos;_&apos;):</source>
        <translation>Name (ASCII-Buchstaben, Ziffern, Leerzeichen, „-“ und „_“):</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>Profil löschen</translation>
    </message>
    <message>
        <source>Profile to delete:</source>
        <translation>Zu löschendes Profil:</translation>
    </message>
    <message>
        <source>Refused: %1</source>
        <translation>Abgelehnt: %1</translation>
    </message>
    <message>
        <source>A profile named &quot;%1&quot; exists already. Replace it?</source>
        <translation>Ein Profil namens „%1“ gibt es schon. Ersetzen?</translation>
    </message>
</context>
<context>
    <name>kovarin::TSensorsForm</name>
    <message>
        <source>Description:</source>
        <translation>Bezeichnung:</translation>
    </message>
    <message>
        <source>Measured </source>
        <translation>Gemessene</translation>
    </message>
    <message>
        <source>temperature:</source>
        <translation>Temperatur:</translation>
    </message>
    <message>
        <source>Scaling factor:</source>
        <translation>Skalierung:</translation>
    </message>
    <message>
        <source>Resulting</source>
        <translation>Skalierte</translation>
    </message>
    <message>
        <source>Setup sensors</source>
        <translation>Sensoren einrichten</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Sensor %1</source>
        <translation>Sensor %1</translation>
    </message>
    <message>
        <source>Sensor %1 (%2)</source>
        <translation>Sensor %1 (%2)</translation>
    </message>
    <message>
        <source>Sensor %1 description</source>
        <translation>Sensor %1 Bezeichnung</translation>
    </message>
    <message>
        <source>%1 measured temperature</source>
        <translation>%1 gemessene Temperatur</translation>
    </message>
    <message>
        <source>%1 scaling factor</source>
        <translation>%1 Skalierungsfaktor</translation>
    </message>
    <message>
        <source>%1 resulting temperature</source>
        <translation>%1 skalierte Temperatur</translation>
    </message>
</context>
<context>
    <name>kovarin::TSettingsWriteError</name>
    <message>
        <source>Unable to write to %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>kovarin::TSoftwareCurvePanel</name>
    <message>
        <source>%1: not found now</source>
        <translation>%1: derzeit nicht gefunden</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>Mittelwert</translation>
    </message>
    <message>
        <source>Choose at least one input.</source>
        <translation>Mindestens einen Eingang wählen.</translation>
    </message>
    <message>
        <source>Choose at most 8 inputs.</source>
        <translation>Höchstens 8 Eingänge wählen.</translation>
    </message>
    <message>
        <source>Failsafe power</source>
        <translation>Leistung im Notbetrieb</translation>
    </message>
    <message>
        <source>Failsafe</source>
        <translation>Notbetrieb</translation>
    </message>
    <message>
        <source>Failsafe:</source>
        <translation>Notbetrieb:</translation>
    </message>
    <message>
        <source>Fixed power</source>
        <translation>Feste Leistung</translation>
    </message>
    <message>
        <source>Highest (max)</source>
        <translation>Höchster (max)</translation>
    </message>
    <message>
        <source>Hysteresis on the way down</source>
        <translation>Hysterese beim Abkühlen</translation>
    </message>
    <message>
        <source>Hysteresis:</source>
        <translation>Hysterese:</translation>
    </message>
    <message>
        <source>Inputs</source>
        <translation>Eingänge</translation>
    </message>
    <message>
        <source>Inputs:</source>
        <translation>Eingänge:</translation>
    </message>
    <message>
        <source>Looking for the computer&apos;s sensors…</source>
        <translation>Die Sensoren des Computers werden gesucht…</translation>
    </message>
    <message>
        <source>Lowest (min)</source>
        <translation>Niedrigster (min)</translation>
    </message>
    <message>
        <source>Mix of the inputs</source>
        <translation>Mischung der Eingänge</translation>
    </message>
    <message>
        <source>Mix:</source>
        <translation>Mischung:</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>Nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>Number of points</source>
        <translation>Anzahl der Punkte</translation>
    </message>
    <message>
        <source>Point %1 power</source>
        <translation>Leistung von Punkt %1</translation>
    </message>
    <message>
        <source>Point %1 temperature</source>
        <translation>Temperatur von Punkt %1</translation>
    </message>
    <message>
        <source>Point %1: the power must not fall below the point before.</source>
        <translation>Punkt %1: Die Leistung darf nicht unter die des vorigen Punkts fallen.</translation>
    </message>
    <message>
        <source>Point %1: the temperature must be above the point before.</source>
        <translation>Punkt %1: Die Temperatur muss über der des vorigen Punkts liegen.</translation>
    </message>
    <message>
        <source>Points:</source>
        <translation>Punkte:</translation>
    </message>
    <message>
        <source>Power %</source>
        <translation>Leistung %</translation>
    </message>
    <message>
        <source>Save &amp;curve</source>
        <translation>&amp;Kurve speichern</translation>
    </message>
    <message>
        <source>Save the software curve</source>
        <translation>Die Software-Kurve speichern</translation>
    </message>
    <message>
        <source>Temp. °C</source>
        <translation>Temp. °C</translation>
    </message>
    <message>
        <source>The device&apos;s own curve (auto)</source>
        <translation>Die eigene Kurve des Geräts (auto)</translation>
    </message>
    <message>
        <source>The hysteresis goes in half degrees.</source>
        <translation>Die Hysterese geht in halben Grad.</translation>
    </message>
    <message>
        <source>no value (%1)</source>
        <translation>kein Wert (%1)</translation>
    </message>
</context>
</TS>
