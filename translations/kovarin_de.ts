<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>kovarin::LinkDisplay</name>
    <message>
        <source>Connected on %1</source>
        <translation type="vanished">Verbunden über %1</translation>
    </message>
    <message>
        <source>Not responding on %1</source>
        <translation type="vanished">Keine Antwort über %1</translation>
    </message>
    <message>
        <source>Disconnected, looking for the device…</source>
        <translation type="vanished">Getrennt, das Gerät wird gesucht…</translation>
    </message>
    <message>
        <source> (not responding)</source>
        <translation type="vanished"> (antwortet nicht)</translation>
    </message>
    <message>
        <source> (disconnected)</source>
        <translation type="vanished"> (getrennt)</translation>
    </message>
    <message>
        <source>Last reading, not current: the device is not responding</source>
        <translation type="vanished">Letzter Messwert, nicht aktuell: das Gerät antwortet nicht</translation>
    </message>
    <message>
        <source>Last reading, not current: the device is disconnected</source>
        <translation type="vanished">Letzter Messwert, nicht aktuell: das Gerät ist getrennt</translation>
    </message>
</context>
<context>
    <name>kovarin::TAboutForm</name>
    <message>
        <source>Unofficial Controller program for </source>
        <translation type="vanished">Inoffizielles Steuerprogramm für </translation>
    </message>
    <message>
        <source> Kovarins</source>
        <translation type="vanished"> Kovarins</translation>
    </message>
    <message>
        <source>Made by </source>
        <translation type="vanished">Geschrieben von </translation>
    </message>
    <message>
        <source>, who likes computers quiet and cool.</source>
        <translation type="vanished">, der Rechner gern leise und kühl mag.</translation>
    </message>
    <message>
        <source>and </source>
        <translation type="vanished">und </translation>
    </message>
    <message>
        <source>More projects of the author on the home page: </source>
        <translation type="vanished">Weitere Projekte des Autors auf seiner Seite: </translation>
    </message>
    <message>
        <source>About...</source>
        <translation type="vanished">Über...</translation>
    </message>
    <message>
        <source>Settings: %1</source>
        <translation type="vanished">Einstellungen: %1</translation>
    </message>
</context>
<context>
    <name>kovarin::TApplication</name>
    <message>
        <source>Settings file</source>
        <translation type="vanished">Einstellungsdatei</translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="vanished">Fehler</translation>
    </message>
</context>
<context>
    <name>kovarin::TEffectsForm</name>
    <message>
        <source>Flicker</source>
        <translation type="vanished">Flackern</translation>
    </message>
    <message>
        <source>Blink</source>
        <translation type="vanished">Blinken</translation>
    </message>
    <message>
        <source>Up/Down</source>
        <translation type="vanished">Auf/Ab</translation>
    </message>
    <message>
        <source>ON</source>
        <translation type="vanished">EIN</translation>
    </message>
    <message>
        <source>Channel %1 ON ticks</source>
        <translation type="vanished">Kanal %1 Takte EIN</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation type="vanished">AUS</translation>
    </message>
    <message>
        <source>Channel %1 OFF ticks</source>
        <translation type="vanished">Kanal %1 Takte AUS</translation>
    </message>
    <message>
        <source>Increment:</source>
        <translation type="vanished">Erhöhung:</translation>
    </message>
    <message>
        <source>Channel %1 increment</source>
        <translation type="vanished">Kanal %1 Erhöhung</translation>
    </message>
    <message>
        <source>ticks.</source>
        <translation type="vanished">Takte.</translation>
    </message>
    <message>
        <source>every</source>
        <translation type="vanished">alle</translation>
    </message>
    <message>
        <source>Channel %1 ticks per increment</source>
        <translation type="vanished">Kanal %1 Takte je Erhöhung</translation>
    </message>
    <message>
        <source>Decrement:</source>
        <translation type="vanished">Verringerung:</translation>
    </message>
    <message>
        <source>Channel %1 decrement</source>
        <translation type="vanished">Kanal %1 Verringerung</translation>
    </message>
    <message>
        <source>Channel %1 ticks per decrement</source>
        <translation type="vanished">Kanal %1 Takte je Verringerung</translation>
    </message>
    <message>
        <source>Flicker : an attached lightsource will flicker randomly.The randomness is adjustable.
Blink: an attached lightsource will blink regularly.The ON and OFF durations are adjustable.
UpDown: an attached lightsource will light up and dimmer.The output power increments and decrements, and 
number of ticks between changes are adjustable.
Note: Each &quot;clock tick&quot; is app. 20 mSec.</source>
        <translation type="vanished">Flackern: eine angeschlossene Lichtquelle flackert zufällig. Die Zufälligkeit ist einstellbar.
Blinken: eine angeschlossene Lichtquelle blinkt regelmäßig. Die Dauer von EIN und AUS ist einstellbar.
Auf/Ab: eine angeschlossene Lichtquelle wird heller und dunkler. Die Schritte der Leistung nach oben
und unten und die Zahl der Takte zwischen den Änderungen sind einstellbar.
Hinweis: Ein „Takt“ dauert etwa 20 ms.</translation>
    </message>
    <message>
        <source>Effects</source>
        <translation type="vanished">Effekte</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="vanished">&amp;Speichern</translation>
    </message>
    <message>
        <source>Channel %1 randomness</source>
        <translation type="vanished">Kanal %1 Zufälligkeit</translation>
    </message>
    <message>
        <source>Randomness:</source>
        <translation type="vanished">Zufälligkeit:</translation>
    </message>
    <message>
        <source>Channel %1 effect:</source>
        <translation type="vanished">Effekt Kanal %1:</translation>
    </message>
    <message>
        <source>Channel %1 %2</source>
        <translation type="vanished">Kanal %1 %2</translation>
    </message>
    <message>
        <source>About the effects</source>
        <translation type="vanished">Über die Effekte</translation>
    </message>
</context>
<context>
    <name>kovarin::TFanSetupForm</name>
    <message>
        <source>Step limit:</source>
        <translation type="vanished">Stufengrenze:</translation>
    </message>
    <message>
        <source>Stepup at feedback signal:</source>
        <translation type="vanished">Stufe höher bei Rückmeldung:</translation>
    </message>
    <message>
        <source>Stepdown at missing signal:</source>
        <translation type="vanished">Stufe tiefer ohne Signal:</translation>
    </message>
    <message>
        <source>Setup fans</source>
        <translation type="vanished">Lüfter einrichten</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="vanished">&amp;Speichern</translation>
    </message>
    <message>
        <source>Fan descriptions:</source>
        <translation type="vanished">Lüfterbezeichnungen:</translation>
    </message>
    <message>
        <source>Current feedback level:</source>
        <translation type="vanished">Aktuelle Rückmeldung:</translation>
    </message>
    <message>
        <source>Max. RPM </source>
        <translation type="vanished">Max. U/min </translation>
    </message>
    <message>
        <source>is measured at startup</source>
        <translation type="vanished">wird beim Start gemessen</translation>
    </message>
    <message>
        <source>monitor RPM</source>
        <translation type="vanished">Drehzahl überwachen</translation>
    </message>
    <message>
        <source>Fan %1</source>
        <translation type="vanished">Lüfter %1</translation>
    </message>
    <message>
        <source>Fan %1 (%2)</source>
        <translation type="vanished">Lüfter %1 (%2)</translation>
    </message>
    <message>
        <source>Fan %1 description</source>
        <translation type="vanished">Lüfter %1 Bezeichnung</translation>
    </message>
    <message>
        <source>%1 feedback level</source>
        <translation type="vanished">%1 Rückmeldung</translation>
    </message>
    <message>
        <source>%1 feedback number</source>
        <translation type="vanished">%1 Rückmeldewert</translation>
    </message>
    <message>
        <source>%1 monitor RPM</source>
        <translation type="vanished">%1 Drehzahl überwachen</translation>
    </message>
    <message>
        <source>%1 maximum RPM</source>
        <translation type="vanished">%1 höchste Drehzahl</translation>
    </message>
</context>
<context>
    <name>kovarin::TForm1</name>
    <message>
        <source>by </source>
        <translation type="vanished">von </translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="vanished">&amp;Über</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation type="vanished">Kanäle:</translation>
    </message>
    <message>
        <source>Current output level:</source>
        <translation type="vanished">Aktuelle Ausgangsleistung:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation type="vanished">Modus:</translation>
    </message>
    <message>
        <source>Active sensor:</source>
        <translation type="vanished">Aktiver Sensor:</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="vanished">Auto</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="vanished">Manuell</translation>
    </message>
    <message>
        <source>Effect</source>
        <translation type="vanished">Effekt</translation>
    </message>
    <message>
        <source>Double-click or Ctrl+H shows the history</source>
        <translation type="vanished">Doppelklick oder Strg+H zeigt den Verlauf</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation type="vanished">Kanal %1</translation>
    </message>
    <message>
        <source>Channel %1 (%2)</source>
        <translation type="vanished">Kanal %1 (%2)</translation>
    </message>
    <message>
        <source>Channel %1 name</source>
        <translation type="vanished">Kanal %1 Name</translation>
    </message>
    <message>
        <source>%1 output level</source>
        <translation type="vanished">%1 Ausgangsleistung</translation>
    </message>
    <message>
        <source>%1 mode</source>
        <translation type="vanished">%1 Modus</translation>
    </message>
    <message>
        <source>%1 active sensor</source>
        <translation type="vanished">%1 aktiver Sensor</translation>
    </message>
    <message>
        <source>%1 temperature</source>
        <translation type="vanished">%1 Temperatur</translation>
    </message>
    <message>
        <source>Sensor %1</source>
        <translation type="vanished">Sensor %1</translation>
    </message>
    <message>
        <source>Sensor %1 (%2)</source>
        <translation type="vanished">Sensor %1 (%2)</translation>
    </message>
    <message>
        <source>Sensor %1 name</source>
        <translation type="vanished">Sensor %1 Name</translation>
    </message>
    <message>
        <source>Channel &amp;1</source>
        <translation type="vanished">Kanal &amp;1</translation>
    </message>
    <message>
        <source>Channel &amp;2</source>
        <translation type="vanished">Kanal &amp;2</translation>
    </message>
    <message>
        <source>Channel &amp;3</source>
        <translation type="vanished">Kanal &amp;3</translation>
    </message>
    <message>
        <source>Channel &amp;4</source>
        <translation type="vanished">Kanal &amp;4</translation>
    </message>
    <message>
        <source>&amp;Sensors</source>
        <translation type="vanished">Se&amp;nsoren</translation>
    </message>
    <message>
        <source>&amp;Fans</source>
        <translation type="vanished">&amp;Lüfter</translation>
    </message>
    <message>
        <source>&amp;Effects</source>
        <translation type="vanished">&amp;Effekte</translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation type="vanished">&amp;Allgemein</translation>
    </message>
    <message>
        <source>&amp;History</source>
        <translation type="vanished">&amp;Verlauf</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation type="vanished">&amp;Anzeigen</translation>
    </message>
    <message>
        <source>Start on &amp;login</source>
        <translation type="vanished">Beim Anmelden &amp;starten</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="vanished">&amp;Beenden</translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="vanished">Fehler</translation>
    </message>
</context>
<context>
    <name>kovarin::TForm3</name>
    <message>
        <source>Out of range: the settings cannot be saved</source>
        <translation type="vanished">Außerhalb des Bereichs: die Einstellungen können nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Response curve:</source>
        <translation type="vanished">Kennlinie:</translation>
    </message>
    <message>
        <source>Response curve</source>
        <translation type="vanished">Kennlinie</translation>
    </message>
    <message>
        <source>Power:</source>
        <translation type="vanished">Leistung:</translation>
    </message>
    <message>
        <source>Temp.:</source>
        <translation type="vanished">Temp.:</translation>
    </message>
    <message>
        <source>Curve point %1 power</source>
        <translation type="vanished">Kurvenpunkt %1 Leistung</translation>
    </message>
    <message>
        <source>Curve point %1 temperature</source>
        <translation type="vanished">Kurvenpunkt %1 Temperatur</translation>
    </message>
    <message>
        <source>Sensor for this channel:</source>
        <translation type="vanished">Sensor für diesen Kanal:</translation>
    </message>
    <message>
        <source>Current temperature:</source>
        <translation type="vanished">Aktuelle Temperatur:</translation>
    </message>
    <message>
        <source>Activate alarm at:</source>
        <translation type="vanished">Alarm auslösen bei:</translation>
    </message>
    <message>
        <source>Hysteresis:</source>
        <translation type="vanished">Hysterese:</translation>
    </message>
    <message>
        <source>&amp;Save settings</source>
        <translation type="vanished">&amp;Speichern</translation>
    </message>
    <message>
        <source>Adjusting channel %1</source>
        <translation type="vanished">Kanal %1 einstellen</translation>
    </message>
    <message>
        <source>&lt;No sensor&gt;</source>
        <translation type="vanished">&lt;Kein Sensor&gt;</translation>
    </message>
    <message>
        <source>point %1: %2 °C, %3 %</source>
        <translation type="vanished">Punkt %1: %2 °C, %3 %</translation>
    </message>
    <message>
        <source>Power over temperature: %1.</source>
        <translation type="vanished">Leistung über Temperatur: %1.</translation>
    </message>
    <message>
        <source>The curve is not valid and cannot be saved.</source>
        <translation type="vanished">Die Kennlinie ist ungültig und kann nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The sensor reads %1 °C.</source>
        <translation type="vanished">Der Sensor misst %1 °C.</translation>
    </message>
</context>
<context>
    <name>kovarin::TGeneralForm</name>
    <message>
        <source>General settings</source>
        <translation type="vanished">Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>Hide on load</source>
        <translation type="vanished">Beim Start verbergen</translation>
    </message>
    <message>
        <source>&amp;Reset hardware</source>
        <translation type="vanished">Hardware &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="vanished">&amp;Speichern</translation>
    </message>
    <message>
        <source>Visual alarm</source>
        <translation type="vanished">Optischer Alarm</translation>
    </message>
    <message>
        <source>Audible alarm</source>
        <translation type="vanished">Akustischer Alarm</translation>
    </message>
    <message>
        <source>PWM Frequency</source>
        <translation type="vanished">PWM-Frequenz</translation>
    </message>
</context>
<context>
    <name>kovarin::THistoryPlot</name>
    <message>
        <source>Sensor %1</source>
        <translation type="vanished">Sensor %1</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation type="vanished">Kanal %1</translation>
    </message>
    <message>
        <source>%1: %2 to %3, latest %4</source>
        <translation type="vanished">%1: %2 bis %3, zuletzt %4</translation>
    </message>
    <message>
        <source>No data in this range.</source>
        <translation type="vanished">Keine Daten in diesem Zeitraum.</translation>
    </message>
    <message>
        <source>Temperatures and output levels over time</source>
        <translation type="vanished">Temperaturen und Ausgangsleistungen im Zeitverlauf</translation>
    </message>
    <message>
        <source>no data</source>
        <translation type="vanished">keine Daten</translation>
    </message>
</context>
<context>
    <name>kovarin::THistoryWindow</name>
    <message>
        <source>Save as CSV</source>
        <translation type="vanished">Als CSV speichern</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation type="vanished">CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>History</source>
        <translation type="vanished">Verlauf</translation>
    </message>
    <message>
        <source>Shows the last %1</source>
        <translation type="vanished">Zeigt die letzten %1</translation>
    </message>
    <message>
        <source>Save as CSV…</source>
        <translation type="vanished">Als CSV speichern…</translation>
    </message>
    <message>
        <source>Temperatures</source>
        <translation type="vanished">Temperaturen</translation>
    </message>
    <message>
        <source>Output levels</source>
        <translation type="vanished">Ausgangsleistungen</translation>
    </message>
    <message>
        <source>Click to hide or show this line</source>
        <translation type="vanished">Klicken blendet diese Linie aus oder ein</translation>
    </message>
    <message>
        <source>Sensor %1 line</source>
        <translation type="vanished">Sensor %1 Linie</translation>
    </message>
    <message>
        <source>Channel %1 line</source>
        <translation type="vanished">Kanal %1 Linie</translation>
    </message>
    <message>
        <source>Sensor %1 (%2) line</source>
        <translation type="vanished">Sensor %1 (%2) Linie</translation>
    </message>
    <message>
        <source>Channel %1 (%2) line</source>
        <translation type="vanished">Kanal %1 (%2) Linie</translation>
    </message>
    <message>
        <source>Unable to write %1: %2
Nothing was saved.</source>
        <translation type="vanished">%1 kann nicht geschrieben werden: %2
Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation type="vanished">10 min</translation>
    </message>
    <message>
        <source>1 h</source>
        <translation type="vanished">1 h</translation>
    </message>
    <message>
        <source>24 h</source>
        <translation type="vanished">24 h</translation>
    </message>
</context>
<context>
    <name>kovarin::TSensorsForm</name>
    <message>
        <source>Description:</source>
        <translation type="vanished">Bezeichnung:</translation>
    </message>
    <message>
        <source>Measured </source>
        <translation type="vanished">Gemessene</translation>
    </message>
    <message>
        <source>temperature:</source>
        <translation type="vanished">Temperatur:</translation>
    </message>
    <message>
        <source>Scaling factor:</source>
        <translation type="vanished">Skalierungsfaktor:</translation>
    </message>
    <message>
        <source>Resulting</source>
        <translation type="vanished">Skalierte</translation>
    </message>
    <message>
        <source>Setup sensors</source>
        <translation type="vanished">Sensoren einrichten</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="vanished">&amp;Speichern</translation>
    </message>
    <message>
        <source>Sensor %1</source>
        <translation type="vanished">Sensor %1</translation>
    </message>
    <message>
        <source>Sensor %1 (%2)</source>
        <translation type="vanished">Sensor %1 (%2)</translation>
    </message>
    <message>
        <source>Sensor %1 description</source>
        <translation type="vanished">Sensor %1 Bezeichnung</translation>
    </message>
    <message>
        <source>%1 measured temperature</source>
        <translation type="vanished">%1 gemessene Temperatur</translation>
    </message>
    <message>
        <source>%1 scaling factor</source>
        <translation type="vanished">%1 Skalierungsfaktor</translation>
    </message>
    <message>
        <source>%1 resulting temperature</source>
        <translation type="vanished">%1 skalierte Temperatur</translation>
    </message>
</context>
<context>
    <name>kovarin::TSettingsWriteError</name>
    <message>
        <source>Unable to write to %1</source>
        <translation type="vanished">%1 kann nicht geschrieben werden</translation>
    </message>
</context>
</TS>
