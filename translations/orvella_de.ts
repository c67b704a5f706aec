<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>orvella::AboutDialog</name>
    <message>
        <source>Open %1 in your web browser</source>
        <translation>%1 im Webbrowser öffnen</translation>
    </message>
    <message>
        <source>About Orvella Media Toolkit</source>
        <translation>Über Orvella Media Toolkit</translation>
    </message>
    <message>
        <source>Orvella Media Toolkit</source>
        <translation>Orvella Media Toolkit</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Platform</source>
        <translation>Plattform</translation>
    </message>
    <message>
        <source>%1 found in</source>
        <extracomment>%1 is the download engine&apos;s program name; the value is the kind of folder it was found in.</extracomment>
        <translation>%1 gefunden in</translation>
    </message>
    <message>
        <source>Update available: %1</source>
        <translation>Aktualisierung verfügbar: %1</translation>
    </message>
    <message>
        <source>Update engine</source>
        <translation>Engine aktualisieren</translation>
    </message>
    <message>
        <source>Bring %1 up to date; sites change often and an old engine is the most common reason downloads fail</source>
        <translation>Bringt %1 auf den neuesten Stand; Websites ändern sich oft, und eine veraltete Engine ist der häufigste Grund für fehlgeschlagene Downloads</translation>
    </message>
    <message>
        <source>A minimal media downloader and converter
Built with Qt, %1 and FFmpeg</source>
        <translation>Ein schlanker Medien-Downloader und -Konverter
Erstellt mit Qt, %1 und FFmpeg</translation>
    </message>
    <message>
        <source>Made by Orvella IT Solutions</source>
        <translation>Entwickelt von Orvella IT Solutions</translation>
    </message>
    <message>
        <source>Source code</source>
        <translation>Quellcode</translation>
    </message>
    <message>
        <source>Send pages from your browser: make a bookmark with this as its address, then use it on a page to queue that page here.</source>
        <translation>Seiten aus dem Browser senden: ein Lesezeichen mit dieser Adresse anlegen und auf einer Seite anklicken, um diese Seite hier einzureihen.</translation>
    </message>
    <message>
        <source>The bookmarklet: it opens an orvella: link with the page&apos;s address</source>
        <translation>Das Lesezeichen: Es öffnet einen orvella:-Link mit der Adresse der Seite</translation>
    </message>
    <message>
        <source>Bookmarklet</source>
        <translation>Lesezeichen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Copy the bookmarklet to the clipboard</source>
        <translation>Das Lesezeichen in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close this window</source>
        <translation>Dieses Fenster schließen</translation>
    </message>
    <message>
        <source>%1 is not installed.</source>
        <translation>%1 ist nicht installiert.</translation>
    </message>
    <message>
        <source>%1 at %2 belongs to the system or another installer and cannot be updated from here.</source>
        <translation>%1 unter %2 gehört zum System oder zu einem anderen Installationsprogramm und kann nicht von hier aus aktualisiert werden.</translation>
    </message>
    <message>
        <source>%1

Download the official standalone %2 into %3 and use it from now on? It is checked against the release&apos;s published SHA-256 checksum before it is ever run.</source>
        <extracomment>%1 says where the engine is now, %2 is its program name, %3 a folder.</extracomment>
        <translation>%1

Die offizielle eigenständige Version von %2 nach %3 herunterladen und ab jetzt verwenden? Vor dem ersten Start wird sie mit der veröffentlichten SHA-256-Prüfsumme des Releases abgeglichen.</translation>
    </message>
    <message>
        <source>%1 is now version %2.</source>
        <translation>%1 hat jetzt Version %2.</translation>
    </message>
</context>
<context>
    <name>orvella::AdvancedPanel</name>
    <message>
        <source>Show or hide the advanced options</source>
        <translation>Erweiterte Optionen ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Download subtitles. Embedded in MP4, MKV and WebM videos, saved beside audio files.</source>
        <translation>Untertitel herunterladen. In MP4-, MKV- und WebM-Videos eingebettet, neben Audiodateien gespeichert.</translation>
    </message>
    <message>
        <source>Download subtitles</source>
        <translation>Untertitel herunterladen</translation>
    </message>
    <message>
        <source>Subtitle languages. Comma-separated codes such as en, de, pt-BR.</source>
        <translation>Untertitelsprachen. Durch Kommas getrennte Codes wie en, de, pt-BR.</translation>
    </message>
    <message>
        <source>Subtitle languages</source>
        <translation>Untertitelsprachen</translation>
    </message>
    <message>
        <source>Chapter marks</source>
        <translation>Kapitelmarken</translation>
    </message>
    <message>
        <source>Embed chapter marks. Players show them as a list of chapters.</source>
        <translation>Kapitelmarken einbetten. Player zeigen sie als Kapitelliste an.</translation>
    </message>
    <message>
        <source>Embed chapter marks</source>
        <translation>Kapitelmarken einbetten</translation>
    </message>
    <message>
        <source>One file per chapter</source>
        <translation>Eine Datei pro Kapitel</translation>
    </message>
    <message>
        <source>Split by chapters. Each chapter becomes its own file, numbered and tagged as a track of an album.</source>
        <translation>Nach Kapiteln aufteilen. Jedes Kapitel wird eine eigene Datei, nummeriert und als Titel eines Albums getaggt.</translation>
    </message>
    <message>
        <source>Split by chapters</source>
        <translation>Nach Kapiteln aufteilen</translation>
    </message>
    <message>
        <source>Wait for scheduled streams</source>
        <translation>Auf geplante Streams warten</translation>
    </message>
    <message>
        <source>A live stream that has not begun yet is waited for and recorded once it starts, instead of failing.</source>
        <translation>Ein Livestream, der noch nicht begonnen hat, wird abgewartet und aufgenommen, sobald er startet, statt fehlzuschlagen.</translation>
    </message>
    <message>
        <source>SponsorBlock. Marks or removes sponsor segments, self-promotion and interaction reminders where the service knows the video.</source>
        <translation>SponsorBlock. Markiert oder entfernt Sponsorenabschnitte, Eigenwerbung und Interaktionshinweise, sofern der Dienst das Video kennt.</translation>
    </message>
    <message>
        <source>SponsorBlock</source>
        <translation>SponsorBlock</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Mark as chapters</source>
        <translation>Als Kapitel markieren</translation>
    </message>
    <message>
        <source>Remove segments</source>
        <translation>Abschnitte entfernen</translation>
    </message>
    <message>
        <source>&amp;SponsorBlock:</source>
        <translation>&amp;SponsorBlock:</translation>
    </message>
    <message>
        <source>Time range. Only this part is downloaded: 1:30-2:45, 90-165, or 1:30- for the rest.</source>
        <translation>Zeitraum. Nur dieser Teil wird heruntergeladen: 1:30-2:45, 90-165 oder 1:30- für den Rest.</translation>
    </message>
    <message>
        <source>Time range</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>whole video, or e.g. 1:30-2:45</source>
        <translation>ganzes Video oder z. B. 1:30-2:45</translation>
    </message>
    <message>
        <source>&amp;Time range:</source>
        <translation>Zeit&amp;raum:</translation>
    </message>
    <message>
        <source>Speed limit. Bytes per second such as 500K or 2M; empty for none.</source>
        <translation>Geschwindigkeitslimit. Bytes pro Sekunde wie 500K oder 2M; leer für keines.</translation>
    </message>
    <message>
        <source>Speed limit</source>
        <translation>Geschwindigkeitslimit</translation>
    </message>
    <message>
        <source>no limit, or e.g. 2M</source>
        <translation>kein Limit oder z. B. 2M</translation>
    </message>
    <message>
        <source>Speed &amp;limit:</source>
        <translation>Tempo&amp;limit:</translation>
    </message>
    <message>
        <source>Even loudness. Level the audio brings each file to the target with EBU R128 measurement, re-encoding it; Tags only writes ReplayGain tags that players level by, leaving the audio as it is.</source>
        <translation>Gleiche Lautheit. „Ton angleichen“ bringt jede Datei mit EBU-R128-Messung auf das Ziel und kodiert sie dazu neu; „Nur Tags“ schreibt ReplayGain-Tags, nach denen Player angleichen, und lässt den Ton, wie er ist.</translation>
    </message>
    <message>
        <source>Even loudness</source>
        <translation>Gleiche Lautheit</translation>
    </message>
    <message>
        <source>Level the audio (re-encode)</source>
        <translation>Ton angleichen (neu kodieren)</translation>
    </message>
    <message>
        <source>Tags only (ReplayGain)</source>
        <translation>Nur Tags (ReplayGain)</translation>
    </message>
    <message>
        <source>E&amp;ven loudness:</source>
        <translation>&amp;Gleiche Lautheit:</translation>
    </message>
    <message>
        <source>Loudness target in LUFS.</source>
        <translation>Ziel-Lautheit in LUFS.</translation>
    </message>
    <message>
        <source>Loudness target</source>
        <translation>Ziel-Lautheit</translation>
    </message>
    <message>
        <source>Playlist as album</source>
        <translation>Playlist als Album</translation>
    </message>
    <message>
        <source>Album gain. One gain for all files of a playlist, so the album meets the target and the tracks keep their relative levels.</source>
        <translation>Album-Verstärkung. Eine gemeinsame Verstärkung für alle Dateien einer Playlist, sodass das Album den Zielwert erreicht und die Titel ihre relativen Pegel behalten.</translation>
    </message>
    <message>
        <source>Album gain</source>
        <translation>Album-Verstärkung</translation>
    </message>
    <message>
        <source>Square covers for music</source>
        <translation>Quadratische Cover für Musik</translation>
    </message>
    <message>
        <source>Crop the embedded cover of audio downloads to a centred square, as music players show it. Video thumbnails stay as they are.</source>
        <translation>Das eingebettete Cover von Audio-Downloads auf ein mittiges Quadrat zuschneiden, wie Musikplayer es zeigen. Vorschaubilder von Videos bleiben, wie sie sind.</translation>
    </message>
    <message>
        <source>Engine options for what the page has no control for, as on a command line, such as --concurrent-fragments 4. Options that run programs or write elsewhere are refused.</source>
        <translation>Engine-Optionen für das, wofür die Seite kein Bedienelement hat, wie auf einer Befehlszeile, etwa --concurrent-fragments 4. Optionen, die Programme ausführen oder anderswohin schreiben, werden abgelehnt.</translation>
    </message>
    <message>
        <source>Engine options</source>
        <translation>Engine-Optionen</translation>
    </message>
    <message>
        <source>none, or e.g. --concurrent-fragments 4</source>
        <translation>keine oder z. B. --concurrent-fragments 4</translation>
    </message>
    <message>
        <source>Engine opt&amp;ions:</source>
        <translation>Engine-&amp;Optionen:</translation>
    </message>
    <message>
        <source>Advanced (%1 on)</source>
        <extracomment>The title of the folded section, counting the options that are switched on.</extracomment>
        <translation>Erweitert (%1 an)</translation>
    </message>
    <message>
        <source>File names. Fields: %1. A “/” makes a folder inside the output folder; empty keeps the usual names.</source>
        <translation>Dateinamen. Felder: %1. Ein „/“ legt einen Ordner im Zielordner an; leer behält die üblichen Namen.</translation>
    </message>
    <message>
        <source>File-name template</source>
        <translation>Dateinamen-Vorlage</translation>
    </message>
    <message>
        <source>usual names, or e.g. %(uploader)s/%(title)s</source>
        <translation>übliche Namen, oder z. B. %(uploader)s/%(title)s</translation>
    </message>
    <message>
        <source>File &amp;names:</source>
        <translation>Datei&amp;namen:</translation>
    </message>
    <message>
        <source>What the template gives</source>
        <translation>Was die Vorlage ergibt</translation>
    </message>
    <message>
        <source>Names as usual: the title, then the extension.</source>
        <translation>Namen wie üblich: der Titel, dann die Endung.</translation>
    </message>
    <message>
        <source>Example: %1</source>
        <extracomment>The example a file-name template gives, from the last Info or a made-up item.</extracomment>
        <translation>Beispiel: %1</translation>
    </message>
    <message>
        <source>Fragments at once. Streamed formats come in many small pieces; fetching several at once is much faster on sites that slow each connection. With aria2c, also the connections for a direct file.</source>
        <translation>Fragmente gleichzeitig. Gestreamte Formate bestehen aus vielen kleinen Stücken; mehrere gleichzeitig zu laden ist bei Websites, die jede Verbindung bremsen, viel schneller. Mit aria2c auch die Zahl der Verbindungen für eine direkte Datei.</translation>
    </message>
    <message>
        <source>Fragments at once</source>
        <translation>Fragmente gleichzeitig</translation>
    </message>
    <message>
        <source>Fra&amp;gments at once:</source>
        <translation>Fragmente gle&amp;ichzeitig:</translation>
    </message>
    <message>
        <source>Use aria2c for direct files</source>
        <translation>aria2c für direkte Dateien verwenden</translation>
    </message>
    <message>
        <source>aria2c was not found. Install it to download direct files over several connections: sudo apt install aria2 (or put aria2c into the bin folder next to this application).</source>
        <translation>aria2c wurde nicht gefunden. Installieren Sie es, um direkte Dateien über mehrere Verbindungen zu laden: sudo apt install aria2 (oder legen Sie aria2c in den bin-Ordner neben dieser Anwendung).</translation>
    </message>
    <message>
        <source>Use aria2c for direct files: plain video and audio files come over as many connections as fragments at once. Streamed formats stay with the engine.</source>
        <translation>aria2c für direkte Dateien verwenden: einfache Video- und Audiodateien kommen über so viele Verbindungen, wie Fragmente gleichzeitig eingestellt sind. Gestreamte Formate lädt weiter die Engine.</translation>
    </message>
    <message>
        <source>Proxy for downloads and the engine&apos;s update: http://, https://, socks5:// or socks5h://, with user:password@ if needed. Empty: the system&apos;s proxy settings.</source>
        <translation>Proxy für Downloads und die Aktualisierung der Engine: http://, https://, socks5:// oder socks5h://, bei Bedarf mit benutzer:passwort@. Leer: die Proxy-Einstellungen des Systems.</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>system setting, or e.g. socks5://host:1080</source>
        <translation>Systemeinstellung, oder z. B. socks5://host:1080</translation>
    </message>
    <message>
        <source>Pro&amp;xy:</source>
        <translation>Pro&amp;xy:</translation>
    </message>
    <message>
        <source>Download only between</source>
        <translation>Nur herunterladen zwischen</translation>
    </message>
    <message>
        <source>Time window. Start outside it schedules the batch for its opening time; when it closes, running downloads stop and resume at the next opening.</source>
        <translation>Zeitfenster. Start außerhalb plant den Stapel für den Beginn des Fensters ein; schließt es, halten laufende Downloads an und werden beim nächsten Öffnen fortgesetzt.</translation>
    </message>
    <message>
        <source>Download only in a time window</source>
        <translation>Nur in einem Zeitfenster herunterladen</translation>
    </message>
    <message>
        <source>When the time window opens.</source>
        <translation>Wann das Zeitfenster beginnt.</translation>
    </message>
    <message>
        <source>Time window opens</source>
        <translation>Zeitfenster beginnt</translation>
    </message>
    <message>
        <source>When the time window closes.</source>
        <translation>Wann das Zeitfenster endet.</translation>
    </message>
    <message>
        <source>Time window closes</source>
        <translation>Zeitfenster endet</translation>
    </message>
    <message>
        <source>and</source>
        <extracomment>Between the two times of the time window: &quot;Download only between 01:00 and 06:00&quot;.</extracomment>
        <translation>und</translation>
    </message>
</context>
<context>
    <name>orvella::AudioOptions</name>
    <message>
        <source>&amp;kbps:</source>
        <translation>&amp;kbit/s:</translation>
    </message>
    <message>
        <source>Bit rate of the converted audio, in kilobits per second</source>
        <translation>Bitrate des umgewandelten Tons in Kilobit pro Sekunde</translation>
    </message>
    <message>
        <source>Sample rate of the converted audio</source>
        <translation>Abtastrate des umgewandelten Tons</translation>
    </message>
    <message>
        <source>&amp;SR:</source>
        <extracomment>Short for sample rate.</extracomment>
        <translation>&amp;Abtastrate:</translation>
    </message>
    <message>
        <source>&amp;Mode:</source>
        <extracomment>The bit rate mode: constant or variable.</extracomment>
        <translation>&amp;Modus:</translation>
    </message>
    <message>
        <source>Constant bit rate: the same bit rate throughout the file</source>
        <translation>Konstante Bitrate: dieselbe Bitrate in der ganzen Datei</translation>
    </message>
    <message>
        <source>Constant bit rate</source>
        <translation>Konstante Bitrate</translation>
    </message>
    <message>
        <source>Variable bit rate: steady quality, the size follows the sound</source>
        <translation>Variable Bitrate: gleichbleibende Qualität, die Größe richtet sich nach dem Klang</translation>
    </message>
    <message>
        <source>Variable bit rate</source>
        <translation>Variable Bitrate</translation>
    </message>
    <message>
        <source>Normalization</source>
        <translation>Normalisierung</translation>
    </message>
    <message>
        <source>None</source>
        <extracomment>No loudness normalization.</extracomment>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Keep the loudness as it is</source>
        <translation>Lautheit unverändert lassen</translation>
    </message>
    <message>
        <source>Bring the loudness to a target in LUFS, measured as EBU R128 says</source>
        <translation>Lautheit auf einen Zielwert in LUFS bringen, gemessen nach EBU R128</translation>
    </message>
    <message>
        <source>EBU R128 loudness</source>
        <translation>Lautheit nach EBU R128</translation>
    </message>
    <message>
        <source>Peak</source>
        <extracomment>Normalization to a peak level.</extracomment>
        <translation>Spitzenpegel</translation>
    </message>
    <message>
        <source>Raise or lower the volume so that the loudest peak meets a target</source>
        <translation>Lautstärke so anheben oder absenken, dass die lauteste Spitze einen Zielwert erreicht</translation>
    </message>
    <message>
        <source>&amp;LUFS:</source>
        <translation>&amp;LUFS:</translation>
    </message>
    <message>
        <source>Target loudness in LUFS; -14 suits streaming, -23 broadcast</source>
        <translation>Ziel-Lautheit in LUFS; -14 passt für Streaming, -23 für Rundfunk</translation>
    </message>
    <message>
        <source>&amp;Peak:</source>
        <extracomment>The target of peak normalization.</extracomment>
        <translation>&amp;Spitzenpegel:</translation>
    </message>
    <message>
        <source>Target true peak in dBTP</source>
        <translation>Ziel-Spitzenpegel (True Peak) in dBTP</translation>
    </message>
    <message>
        <source>Trim silence</source>
        <translation>Stille entfernen</translation>
    </message>
    <message>
        <source>Remove the silence at the start and at the end</source>
        <translation>Stille am Anfang und am Ende abschneiden</translation>
    </message>
    <message>
        <source>Tags only (ReplayGain)</source>
        <translation>Nur Tags (ReplayGain)</translation>
    </message>
    <message>
        <source>Measure the converted file and write ReplayGain tags (R128 gains in Opus) that players level by; the volume of the audio itself stays as it is</source>
        <translation>Die umgewandelte Datei messen und ReplayGain-Tags schreiben (in Opus R128-Werte), nach denen Player die Lautstärke angleichen; die Lautstärke des Tons selbst bleibt, wie sie ist</translation>
    </message>
    <message>
        <source>%1 files have no place for loudness tags</source>
        <extracomment>%1 is a file format, such as WAV.</extracomment>
        <translation>%1-Dateien haben keinen Platz für Lautheits-Tags</translation>
    </message>
    <message>
        <source>Files as album</source>
        <translation>Dateien als Album</translation>
    </message>
    <message>
        <source>Album gain. The files of the list are one album: each also gets the album&apos;s values, so players keep the tracks&apos; relative levels</source>
        <translation>Album-Verstärkung. Die Dateien der Liste sind ein Album: Jede erhält auch die Werte des Albums, damit Player die Lautstärkeunterschiede der Titel erhalten</translation>
    </message>
    <message>
        <source>Album gain</source>
        <translation>Album-Verstärkung</translation>
    </message>
</context>
<context>
    <name>orvella::BatchControls</name>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Download every waiting address of the queue (Ctrl+Return)</source>
        <translation>Alle wartenden Adressen der Warteschlange herunterladen (Strg+Eingabe)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop the running downloads; their addresses stay in the queue</source>
        <translation>Laufende Downloads abbrechen; ihre Adressen bleiben in der Warteschlange</translation>
    </message>
    <message>
        <source>What happens when the queue is done. Suspend and Shut down wait a minute, with a Cancel button, and never follow a cancelled batch. Chosen for one batch only.</source>
        <translation>Was geschieht, wenn die Warteschlange fertig ist. Bereitschaft und Herunterfahren warten eine Minute mit einer Schaltfläche zum Abbrechen und folgen nie auf einen abgebrochenen Durchlauf. Gilt nur für einen Durchlauf.</translation>
    </message>
    <message>
        <source>After the batch</source>
        <translation>Nach dem Durchlauf</translation>
    </message>
    <message>
        <source>Do nothing</source>
        <translation>Nichts tun</translation>
    </message>
    <message>
        <source>Open the folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Suspend</source>
        <translation>Bereitschaft</translation>
    </message>
    <message>
        <source>Shut down</source>
        <translation>Herunterfahren</translation>
    </message>
    <message>
        <source>&amp;When done:</source>
        <translation>&amp;Danach:</translation>
    </message>
    <message>
        <source>Ready.</source>
        <translation>Bereit.</translation>
    </message>
    <message>
        <source>Do not suspend the computer</source>
        <translation>Den Computer nicht in Bereitschaft versetzen</translation>
    </message>
    <message>
        <source>Do not shut down the computer</source>
        <translation>Den Computer nicht herunterfahren</translation>
    </message>
    <message numerus="yes">
        <source>The queue is done. The computer suspends in %n second(s).</source>
        <translation>
            <numerusform>Die Warteschlange ist fertig. Der Computer geht in %n Sekunde in Bereitschaft.</numerusform>
            <numerusform>Die Warteschlange ist fertig. Der Computer geht in %n Sekunden in Bereitschaft.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The queue is done. The computer shuts down in %n second(s).</source>
        <translation>
            <numerusform>Die Warteschlange ist fertig. Der Computer fährt in %n Sekunde herunter.</numerusform>
            <numerusform>Die Warteschlange ist fertig. Der Computer fährt in %n Sekunden herunter.</numerusform>
        </translation>
    </message>
    <message>
        <source>The computer could not be suspended: %1</source>
        <translation>Der Computer konnte nicht in Bereitschaft versetzt werden: %1</translation>
    </message>
    <message>
        <source>The computer could not be shut down: %1</source>
        <translation>Der Computer konnte nicht heruntergefahren werden: %1</translation>
    </message>
    <message>
        <source>Suspend cancelled.</source>
        <translation>Bereitschaft abgebrochen.</translation>
    </message>
    <message>
        <source>Shut down cancelled.</source>
        <translation>Herunterfahren abgebrochen.</translation>
    </message>
</context>
<context>
    <name>orvella::BatchProgress</name>
    <message>
        <source>%1 Starting: %2</source>
        <extracomment>%1 is the position in the batch, such as [1/3], %2 the address.</extracomment>
        <translation>%1 Start: %2</translation>
    </message>
    <message>
        <source>[%1/%2] %3 running…</source>
        <translation>[%1/%2] %3 in Arbeit…</translation>
    </message>
    <message>
        <source>Post-processing…</source>
        <translation>Nachbearbeitung…</translation>
    </message>
    <message>
        <source>[%1/%2] Error: %3</source>
        <translation>[%1/%2] Fehler: %3</translation>
    </message>
    <message>
        <source>%1

Hint: %2</source>
        <translation>%1

Hinweis: %2</translation>
    </message>
    <message numerus="yes">
        <source>Cancelled. Cleaned %n completed file(s), e.g. %1</source>
        <translation>
            <numerusform>Abgebrochen. %n fertige Datei bereinigt, z. B. %1</numerusform>
            <numerusform>Abgebrochen. %n fertige Dateien bereinigt, z. B. %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>Queue finished: %1/%2 completed.</source>
        <translation>Warteschlange fertig: %1/%2 abgeschlossen.</translation>
    </message>
    <message>
        <source>%1 skipped</source>
        <translation>%1 übersprungen</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 cancelled</source>
        <translation>%1 abgebrochen</translation>
    </message>
    <message>
        <source>saved in %1</source>
        <extracomment>After the counts of a finished queue; %1 is the output folder.</extracomment>
        <translation>gespeichert in %1</translation>
    </message>
    <message>
        <source>Paused by the site — retrying in %1</source>
        <translation>Von der Website pausiert — neuer Versuch in %1</translation>
    </message>
    <message>
        <source>Scheduled for %1</source>
        <extracomment>The batch waits for the time window; %1 is the time it opens, such as 01:00.</extracomment>
        <translation>Geplant für %1</translation>
    </message>
    <message>
        <source>Outside the time window — waiting until %1</source>
        <extracomment>%1 is the time the window opens again, such as 01:00.</extracomment>
        <translation>Außerhalb des Zeitfensters — wartet bis %1</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
</context>
<context>
    <name>orvella::CheckSchedule</name>
    <message>
        <source>Hours between checks while the program runs</source>
        <translation>Stunden zwischen den Prüfungen, solange das Programm läuft</translation>
    </message>
    <message>
        <source> h</source>
        <translation> h</translation>
    </message>
    <message>
        <source>Check &amp;every:</source>
        <translation>&amp;Prüfen alle:</translation>
    </message>
    <message>
        <source>Also check while the program is closed</source>
        <translation>Auch prüfen, wenn das Programm geschlossen ist</translation>
    </message>
    <message>
        <source>A timer of the system checks the subscriptions every interval, with no window</source>
        <translation>Ein Timer des Systems prüft die Abonnements in jedem Intervall, ohne Fenster</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Timer</translation>
    </message>
</context>
<context>
    <name>orvella::ClipboardWatch</name>
    <message>
        <source>Watch the clipboard</source>
        <translation>Zwischenablage beobachten</translation>
    </message>
    <message>
        <source>While on, web addresses you copy in any program are added to the queue</source>
        <translation>Solange eingeschaltet, werden Webadressen, die Sie in einem beliebigen Programm kopieren, in die Warteschlange eingereiht</translation>
    </message>
</context>
<context>
    <name>orvella::ConvertOptionsPanel</name>
    <message>
        <source>File format of the converted files</source>
        <translation>Dateiformat der umgewandelten Dateien</translation>
    </message>
    <message>
        <source>Fo&amp;rmat:</source>
        <translation>&amp;Format:</translation>
    </message>
    <message>
        <source>Clean title</source>
        <translation>Titel bereinigen</translation>
    </message>
    <message>
        <source>Remove the tags listed on the Downloader page, such as [Official Video], from the file names</source>
        <translation>Die auf der Seite „Herunterladen“ aufgeführten Zusätze wie [Official Video] aus den Dateinamen entfernen</translation>
    </message>
    <message>
        <source>Keep dates</source>
        <translation>Datum behalten</translation>
    </message>
    <message>
        <source>Give each converted file the modification time of its source</source>
        <translation>Jede umgewandelte Datei erhält die Änderungszeit ihrer Quelle</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Unterordner einbeziehen</translation>
    </message>
    <message>
        <source>Adding a folder takes the files of its subfolders too; the output folder mirrors them</source>
        <translation>Beim Hinzufügen eines Ordners werden auch die Dateien seiner Unterordner übernommen; der Zielordner bildet sie nach</translation>
    </message>
</context>
<context>
    <name>orvella::ConverterPage</name>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>Folder where the converted files are saved</source>
        <translation>Ordner, in dem die umgewandelten Dateien gespeichert werden</translation>
    </message>
    <message>
        <source>No files</source>
        <translation>Keine Dateien</translation>
    </message>
    <message>
        <source>Bad folder</source>
        <translation>Ungültiger Ordner</translation>
    </message>
    <message>
        <source>Folder does not exist: %1</source>
        <translation>Der Ordner existiert nicht: %1</translation>
    </message>
    <message>
        <source>Done: %1/%2 converted.</source>
        <translation>Fertig: %1/%2 umgewandelt.</translation>
    </message>
    <message>
        <source>converting</source>
        <translation>wird umgewandelt</translation>
    </message>
    <message>
        <source>%1 %2%</source>
        <extracomment>A row being converted: %1 says what is going on, %2 is the percentage done.</extracomment>
        <translation>%1 %2 %</translation>
    </message>
    <message>
        <source>analysing loudness</source>
        <translation>Lautheit wird gemessen</translation>
    </message>
    <message>
        <source>[%1/%2] %3 running…</source>
        <translation>[%1/%2] %3 in Arbeit…</translation>
    </message>
    <message>
        <source>ETA %1</source>
        <extracomment>The time left until the run ends, such as 1:20.</extracomment>
        <translation>Restzeit %1</translation>
    </message>
    <message>
        <source>(dynamic levelling used)</source>
        <translation>(dynamisch angeglichen)</translation>
    </message>
    <message>
        <source>(already at the target loudness)</source>
        <translation>(hat die Ziel-Lautheit bereits)</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Dateien:</translation>
    </message>
    <message>
        <source>Files to convert</source>
        <translation>Umzuwandelnde Dateien</translation>
    </message>
    <message>
        <source>Select audio/video files</source>
        <translation>Audio-/Videodateien auswählen</translation>
    </message>
    <message>
        <source>Audio/Video files (%1);;All files (*)</source>
        <extracomment>%1 is the list of file name patterns.</extracomment>
        <translation>Audio-/Videodateien (%1);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Added %1 file(s) from folder.</source>
        <translation>%1 Datei(en) aus dem Ordner hinzugefügt.</translation>
    </message>
    <message>
        <source>Add at least one file to convert.</source>
        <translation>Fügen Sie mindestens eine umzuwandelnde Datei hinzu.</translation>
    </message>
    <message>
        <source>Videos:</source>
        <translation>Videos:</translation>
    </message>
    <message>
        <source>Videos to convert</source>
        <translation>Umzuwandelnde Videos</translation>
    </message>
    <message>
        <source>Select video files</source>
        <translation>Videodateien auswählen</translation>
    </message>
    <message>
        <source>Video files (%1);;All files (*)</source>
        <extracomment>%1 is the list of file name patterns.</extracomment>
        <translation>Videodateien (%1);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Added %1 video file(s) from folder.</source>
        <translation>%1 Videodatei(en) aus dem Ordner hinzugefügt.</translation>
    </message>
    <message>
        <source>Add at least one video to convert.</source>
        <translation>Fügen Sie mindestens ein umzuwandelndes Video hinzu.</translation>
    </message>
    <message>
        <source>%1 Done %2 %3</source>
        <extracomment>A converted file: %1 its place in the batch, %2 an arrow, %3 the new file&apos;s name.</extracomment>
        <translation>%1 Fertig %2 %3</translation>
    </message>
    <message>
        <source>%1 Error: %2</source>
        <translation>%1 Fehler: %2</translation>
    </message>
    <message>
        <source>(%1)</source>
        <extracomment>A converted file&apos;s note, such as &quot;decoded in software&quot;, in parentheses.</extracomment>
        <translation>(%1)</translation>
    </message>
    <message>
        <source>This is a file, not a folder: %1</source>
        <translation>Das ist eine Datei, kein Ordner: %1</translation>
    </message>
    <message>
        <source>Create folder?</source>
        <translation>Ordner anlegen?</translation>
    </message>
    <message>
        <source>The folder does not exist:
%1

Create it?</source>
        <translation>Der Ordner existiert nicht:
%1

Soll er angelegt werden?</translation>
    </message>
    <message>
        <source>The folder could not be created: %1</source>
        <translation>Der Ordner konnte nicht angelegt werden: %1</translation>
    </message>
</context>
<context>
    <name>orvella::CookiesPanel</name>
    <message>
        <source>Use browser cookies</source>
        <translation>Browser-Cookies verwenden</translation>
    </message>
    <message>
        <source>Use cookies from your browser for platforms that require authentication (Instagram, Vimeo private videos, etc.)</source>
        <translation>Cookies Ihres Browsers für Plattformen verwenden, die eine Anmeldung verlangen (Instagram, private Vimeo-Videos usw.)</translation>
    </message>
    <message>
        <source>The browser whose cookies are used; those found on this computer come first</source>
        <translation>Der Browser, dessen Cookies verwendet werden; die auf diesem Computer gefundenen stehen vorn</translation>
    </message>
    <message>
        <source>No profile of this browser was found on this computer</source>
        <translation>Auf diesem Computer wurde kein Profil dieses Browsers gefunden</translation>
    </message>
    <message>
        <source>Cookie file...</source>
        <translation>Cookie-Datei...</translation>
    </message>
    <message>
        <source>Select a cookies.txt file from your browser</source>
        <translation>Eine cookies.txt-Datei Ihres Browsers auswählen</translation>
    </message>
    <message>
        <source>Forget the cookie file</source>
        <translation>Cookie-Datei vergessen</translation>
    </message>
    <message>
        <source>Select cookies.txt file</source>
        <translation>cookies.txt-Datei auswählen</translation>
    </message>
    <message>
        <source>Cookie files (*.txt);;All files (*)</source>
        <translation>Cookie-Dateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Browser cookies</source>
        <translation>Browser-Cookies</translation>
    </message>
    <message>
        <source>Cookie file</source>
        <translation>Cookie-Datei</translation>
    </message>
    <message>
        <source>Forget it and go on</source>
        <translation>Vergessen und fortfahren</translation>
    </message>
</context>
<context>
    <name>orvella::DownloaderPage</name>
    <message>
        <source>Stop recording</source>
        <translation>Aufnahme beenden</translation>
    </message>
    <message>
        <source>End the recording of the live stream and keep what was recorded</source>
        <translation>Die Aufnahme des Live-Streams beenden und das Aufgenommene behalten</translation>
    </message>
    <message>
        <source>stopping, keeping what was recorded…</source>
        <translation>wird beendet, das Aufgenommene bleibt…</translation>
    </message>
    <message>
        <source>Ready.</source>
        <extracomment>Said after &quot;Ready.&quot; when the Info result is shown below the options.</extracomment>
        <translation>Bereit.</translation>
    </message>
    <message>
        <source>Re-queued: %1</source>
        <translation>Erneut eingereiht: %1</translation>
    </message>
    <message>
        <source>The saved queue could not be read and could not be copied aside.</source>
        <translation>Die gespeicherte Warteschlange konnte weder gelesen noch beiseitegelegt werden.</translation>
    </message>
    <message>
        <source>The saved queue could not be read; it was kept as %1.</source>
        <translation>Die gespeicherte Warteschlange konnte nicht gelesen werden; sie wurde als %1 aufbewahrt.</translation>
    </message>
    <message>
        <source>Bad URL</source>
        <translation>Ungültige URL</translation>
    </message>
    <message>
        <source>URL must start with http:// or https://</source>
        <translation>Die URL muss mit http:// oder https:// beginnen</translation>
    </message>
    <message>
        <source>No URLs</source>
        <translation>Keine URLs</translation>
    </message>
    <message>
        <source>Add at least one URL to the queue.</source>
        <translation>Fügen Sie der Warteschlange mindestens eine URL hinzu.</translation>
    </message>
    <message>
        <source>Settings folder</source>
        <translation>Einstellungsordner</translation>
    </message>
    <message>
        <source>%1

Untick Skip duplicates to download without the download archive.</source>
        <translation>%1

Deaktivieren Sie „Duplikate überspringen“, um ohne Download-Archiv herunterzuladen.</translation>
    </message>
    <message>
        <source>%1

The downloads go on, but the history is not saved.</source>
        <translation>%1

Die Downloads laufen weiter, aber der Verlauf wird nicht gespeichert.</translation>
    </message>
    <message>
        <source>No cleanup tags</source>
        <translation>Keine Zusätze zum Entfernen</translation>
    </message>
    <message>
        <source>Clean title is on but no tags are listed. Returning.</source>
        <translation>„Titel bereinigen“ ist an, aber es sind keine Zusätze aufgeführt. Abbruch.</translation>
    </message>
    <message numerus="yes">
        <source>Inspecting %n playlist URL(s)...</source>
        <translation>
            <numerusform>%n Playlist-URL wird geprüft...</numerusform>
            <numerusform>%n Playlist-URLs werden geprüft...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• %1 — %n entries (~%2)</source>
        <extracomment>A line of the large playlists: %1 is the title, %n the number of entries, %2 the estimated size.</extracomment>
        <translation>
            <numerusform>• %1 — %n Eintrag (~%2)</numerusform>
            <numerusform>• %1 — %n Einträge (~%2)</numerusform>
        </translation>
    </message>
    <message>
        <source>Confirm large playlist download</source>
        <translation>Download großer Playlists bestätigen</translation>
    </message>
    <message>
        <source>Large playlists detected:

%1

Continue?</source>
        <translation>Große Playlists erkannt:

%1

Fortfahren?</translation>
    </message>
    <message>
        <source>Download cancelled.</source>
        <translation>Download abgebrochen.</translation>
    </message>
    <message>
        <source>Playlist error</source>
        <translation>Playlist-Fehler</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>No URL</source>
        <translation>Keine URL</translation>
    </message>
    <message>
        <source>Enter a URL first.</source>
        <translation>Geben Sie zuerst eine URL ein.</translation>
    </message>
    <message>
        <source>Download in progress</source>
        <translation>Download läuft</translation>
    </message>
    <message>
        <source>Wait for the current download to finish before fetching info.</source>
        <translation>Warten Sie, bis der aktuelle Download beendet ist, bevor Sie Infos abrufen.</translation>
    </message>
    <message>
        <source>Fetching info...</source>
        <translation>Infos werden abgerufen...</translation>
    </message>
    <message>
        <source>Bad folder</source>
        <translation>Ungültiger Ordner</translation>
    </message>
    <message>
        <source>Folder does not exist: %1</source>
        <translation>Der Ordner existiert nicht: %1</translation>
    </message>
    <message>
        <source>This is a file, not a folder: %1</source>
        <translation>Das ist eine Datei, kein Ordner: %1</translation>
    </message>
    <message>
        <source>Create folder?</source>
        <translation>Ordner anlegen?</translation>
    </message>
    <message>
        <source>The folder does not exist:
%1

Create it?</source>
        <translation>Der Ordner existiert nicht:
%1

Soll er angelegt werden?</translation>
    </message>
    <message>
        <source>The folder could not be created: %1</source>
        <translation>Der Ordner konnte nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Already in the queue: %1</source>
        <translation>Bereits in der Warteschlange: %1</translation>
    </message>
    <message>
        <source>File-name template</source>
        <translation>Dateinamen-Vorlage</translation>
    </message>
    <message>
        <source>The file name chosen for %1 cannot be used.

%2</source>
        <translation>Der für %1 gewählte Dateiname kann nicht verwendet werden.

%2</translation>
    </message>
    <message>
        <source>Info below.</source>
        <translation>Info unten.</translation>
    </message>
    <message>
        <source>Browser cookies on. Re-queued: %1</source>
        <translation>Browser-Cookies an. Erneut eingereiht: %1</translation>
    </message>
    <message>
        <source>Cookie file chosen. Re-queued: %1</source>
        <translation>Cookie-Datei gewählt. Erneut eingereiht: %1</translation>
    </message>
    <message numerus="yes">
        <source>Re-queued: %1. The queue starts in %n minutes.</source>
        <translation>
            <numerusform>Erneut eingereiht: %1. Die Warteschlange startet in %n Minute.</numerusform>
            <numerusform>Erneut eingereiht: %1. Die Warteschlange startet in %n Minuten.</numerusform>
        </translation>
    </message>
    <message>
        <source>Parallel downloads: %1. Re-queued: %2</source>
        <translation>Parallele Downloads: %1. Erneut eingereiht: %2</translation>
    </message>
    <message>
        <source>Choose another format or resolution, then Retry.</source>
        <translation>Wählen Sie ein anderes Format oder eine andere Auflösung und dann „Erneut versuchen“.</translation>
    </message>
    <message>
        <source>This address cannot be read: check it for a typing error.</source>
        <translation>Diese Adresse kann nicht gelesen werden: Prüfen Sie sie auf Tippfehler.</translation>
    </message>
    <message>
        <source>Nothing was started: the folder %1 was not created.</source>
        <translation>Nichts wurde gestartet: Der Ordner %1 wurde nicht angelegt.</translation>
    </message>
</context>
<context>
    <name>orvella::EngineLine</name>
    <message>
        <source>Install the current engine</source>
        <translation>Aktuelle Engine installieren</translation>
    </message>
    <message>
        <source>Download the current release of the download engine, check it against its published SHA-256 checksum and use it from now on</source>
        <translation>Die aktuelle Version der Download-Engine herunterladen, mit ihrer veröffentlichten SHA-256-Prüfsumme abgleichen und ab jetzt verwenden</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Nicht jetzt</translation>
    </message>
    <message numerus="yes">
        <source>Hide this notice for %n days</source>
        <translation>
            <numerusform>Diesen Hinweis %n Tag lang ausblenden</numerusform>
            <numerusform>Diesen Hinweis %n Tage lang ausblenden</numerusform>
        </translation>
    </message>
    <message>
        <source>Download engine not found</source>
        <translation>Download-Engine nicht gefunden</translation>
    </message>
    <message>
        <source>Install it with: sudo apt install %1, or use Update engine in the About dialog.</source>
        <translation>Installieren Sie sie mit: sudo apt install %1, oder verwenden Sie „Engine aktualisieren“ im Dialog „Über“.</translation>
    </message>
    <message>
        <source>Engine: %1 %2 (%3)</source>
        <extracomment>%1 is the program, %2 its version, %3 the kind of folder it was found in.</extracomment>
        <translation>Engine: %1 %2 (%3)</translation>
    </message>
    <message>
        <source>outdated, %1 is available (About → Update engine)</source>
        <translation>veraltet, %1 ist verfügbar (Über → Engine aktualisieren)</translation>
    </message>
    <message>
        <source>no JavaScript runtime found: some sites offer fewer formats</source>
        <translation>keine JavaScript-Laufzeit gefunden: manche Websites bieten weniger Formate</translation>
    </message>
    <message>
        <source>The engine needs a JavaScript runtime (deno, node, bun or QuickJS) to read some sites&apos; players; without one it quietly offers fewer formats. Install one, for example: sudo apt install nodejs, or put deno into the bin folder next to this application.</source>
        <translation>Die Engine braucht eine JavaScript-Laufzeit (deno, node, bun oder QuickJS), um die Player mancher Websites zu lesen; ohne sie bietet sie stillschweigend weniger Formate an. Installieren Sie eine, zum Beispiel mit: sudo apt install nodejs, oder legen Sie deno in den Ordner „bin“ neben diesem Programm.</translation>
    </message>
    <message>
        <source>JavaScript: %1</source>
        <translation>JavaScript: %1</translation>
    </message>
    <message>
        <source>JavaScript runtime: %1</source>
        <translation>JavaScript-Laufzeit: %1</translation>
    </message>
    <message>
        <source>JavaScript: %1 found, unused by this engine version</source>
        <translation>JavaScript: %1 gefunden, von dieser Engine-Version nicht genutzt</translation>
    </message>
    <message>
        <source>Update the engine (About → Update engine) so that it can use it.</source>
        <translation>Aktualisieren Sie die Engine (Über → Engine aktualisieren), damit sie sie nutzen kann.</translation>
    </message>
    <message numerus="yes">
        <source>The download engine is %n days old; sites change often and need a current one.</source>
        <translation>
            <numerusform>Die Download-Engine ist %n Tag alt; Websites ändern sich oft und brauchen eine aktuelle.</numerusform>
            <numerusform>Die Download-Engine ist %n Tage alt; Websites ändern sich oft und brauchen eine aktuelle.</numerusform>
        </translation>
    </message>
    <message>
        <source>A newer download engine is out: %1.</source>
        <translation>Eine neuere Download-Engine ist erschienen: %1.</translation>
    </message>
    <message>
        <source>Download engine updated to %1</source>
        <translation>Download-Engine auf %1 aktualisiert</translation>
    </message>
    <message>
        <source>%1 is now version %2.</source>
        <translation>%1 hat jetzt Version %2.</translation>
    </message>
</context>
<context>
    <name>orvella::FeedTable</name>
    <message>
        <source>The followed channels and playlists, with their last check</source>
        <translation>Die abonnierten Kanäle und Playlists mit ihrer letzten Prüfung</translation>
    </message>
    <message>
        <source>Subscriptions</source>
        <translation>Abonnements</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Last check</source>
        <translation>Letzte Prüfung</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>%1

Hint: %2</source>
        <translation>%1

Hinweis: %2</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nie</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Failed: %1 — %2</source>
        <translation>Fehlgeschlagen: %1 — %2</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Wird geprüft …</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Not checked yet</source>
        <translation>Noch nicht geprüft</translation>
    </message>
</context>
<context>
    <name>orvella::FileListPanel</name>
    <message>
        <source>Keep the list after converting</source>
        <translation>Liste nach dem Umwandeln behalten</translation>
    </message>
    <message>
        <source>Converted files stay in the list, marked done, to be converted again with other options; otherwise they leave it</source>
        <translation>Umgewandelte Dateien bleiben als erledigt markiert in der Liste, um sie mit anderen Optionen erneut umzuwandeln; sonst verlassen sie sie</translation>
    </message>
    <message>
        <source>Converted in this order, several at once when Parallel jobs allows; drop files or folders here to add them</source>
        <translation>Wird in dieser Reihenfolge umgewandelt, mehrere gleichzeitig, wenn „Parallele Aufträge“ es erlaubt; Dateien oder Ordner zum Hinzufügen hierher ziehen</translation>
    </message>
    <message>
        <source>Files</source>
        <extracomment>A button that adds files to the list.</extracomment>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Choose files to add to the list</source>
        <translation>Dateien für die Liste auswählen</translation>
    </message>
    <message>
        <source>Folder</source>
        <extracomment>A button that adds the files of a folder to the list.</extracomment>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Add the supported files of a folder</source>
        <translation>Die unterstützten Dateien eines Ordners hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the selected files from the list</source>
        <translation>Ausgewählte Dateien aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Clear</source>
        <extracomment>A button that empties the file list.</extracomment>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Remove every file from the list</source>
        <translation>Alle Dateien aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Skipped (unsupported): %1</source>
        <translation>Übersprungen (nicht unterstützt): %1</translation>
    </message>
    <message>
        <source>Select folder to scan</source>
        <translation>Zu durchsuchenden Ordner auswählen</translation>
    </message>
    <message>
        <source>File list cleared.</source>
        <translation>Dateiliste geleert.</translation>
    </message>
    <message>
        <source>done %1 %2</source>
        <extracomment>A converted file&apos;s row: %1 is an arrow, %2 the name of the new file.</extracomment>
        <translation>fertig %1 %2</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>übersprungen</translation>
    </message>
    <message>
        <source>skipped (%1)</source>
        <translation>übersprungen (%1)</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>fehlgeschlagen: %1</translation>
    </message>
</context>
<context>
    <name>orvella::FolderRow</name>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Choose the output folder</source>
        <translation>Zielordner auswählen</translation>
    </message>
    <message>
        <source>Open</source>
        <extracomment>A button that opens the output folder.</extracomment>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Open the output folder in your file manager</source>
        <translation>Zielordner im Dateimanager öffnen</translation>
    </message>
    <message>
        <source>&amp;Output:</source>
        <translation>&amp;Zielordner:</translation>
    </message>
    <message>
        <source>Select output folder</source>
        <translation>Zielordner auswählen</translation>
    </message>
</context>
<context>
    <name>orvella::FormatPanel</name>
    <message>
        <source>Audio only</source>
        <translation>Nur Audio</translation>
    </message>
    <message>
        <source>Save only the sound, as an audio file</source>
        <translation>Nur den Ton speichern, als Audiodatei</translation>
    </message>
    <message>
        <source>Skip duplicates</source>
        <translation>Duplikate überspringen</translation>
    </message>
    <message>
        <source>Skip what was downloaded before; a download archive remembers it</source>
        <translation>Bereits Heruntergeladenes überspringen; ein Download-Archiv merkt es sich</translation>
    </message>
    <message>
        <source>Clean title</source>
        <translation>Titel bereinigen</translation>
    </message>
    <message>
        <source>Remove the tags listed below, such as [Official Video], from the file names</source>
        <translation>Die unten aufgeführten Zusätze wie [Official Video] aus den Dateinamen entfernen</translation>
    </message>
    <message>
        <source>Embed metadata</source>
        <translation>Metadaten einbetten</translation>
    </message>
    <message>
        <source>Write title, artist, and other tags into the file</source>
        <translation>Titel, Interpret und weitere Tags in die Datei schreiben</translation>
    </message>
    <message>
        <source>Embed thumbnail</source>
        <translation>Vorschaubild einbetten</translation>
    </message>
    <message>
        <source>Embed cover art. Works with mp3/m4a (audio) and mp4/mkv (video).</source>
        <translation>Cover einbetten. Funktioniert mit mp3/m4a (Audio) und mp4/mkv (Video).</translation>
    </message>
    <message>
        <source>Tags removed from downloaded titles when Clean title is on, separated by commas; the converters use them too</source>
        <translation>Zusätze, die bei „Titel bereinigen“ aus heruntergeladenen Titeln entfernt werden, durch Kommas getrennt; die Konverter verwenden sie ebenfalls</translation>
    </message>
    <message>
        <source>Tags removed from titles:</source>
        <translation>Aus Titeln entfernte Zusätze:</translation>
    </message>
    <message>
        <source>&amp;Resolution:</source>
        <translation>&amp;Auflösung:</translation>
    </message>
    <message>
        <source>The largest picture height to download; smaller videos are taken as they are</source>
        <translation>Größte herunterzuladende Bildhöhe; kleinere Videos werden unverändert übernommen</translation>
    </message>
    <message>
        <source>&amp;Format:</source>
        <translation>&amp;Format:</translation>
    </message>
    <message>
        <source>File format of the saved downloads</source>
        <translation>Dateiformat der gespeicherten Downloads</translation>
    </message>
    <message>
        <source>&amp;kbps:</source>
        <translation>&amp;kbit/s:</translation>
    </message>
    <message>
        <source>Bit rate of the saved audio, in kilobits per second</source>
        <translation>Bitrate des gespeicherten Tons in Kilobit pro Sekunde</translation>
    </message>
    <message>
        <source>&amp;Compatibility:</source>
        <translation>Ko&amp;mpatibilität:</translation>
    </message>
    <message>
        <source>Which video codecs to prefer. Plays everywhere converts the file after the download when the site offers no H.264 with AAC; audio is not affected</source>
        <translation>Welche Videocodecs bevorzugt werden. „Überall abspielbar“ wandelt die Datei nach dem Download um, wenn die Website kein H.264 mit AAC anbietet; Audio ist nicht betroffen</translation>
    </message>
    <message>
        <source>Best quality (any codec)</source>
        <translation>Beste Qualität (beliebiger Codec)</translation>
    </message>
    <message>
        <source>Plays everywhere (H.264 + AAC in MP4)</source>
        <translation>Überall abspielbar (H.264 + AAC in MP4)</translation>
    </message>
    <message>
        <source>Smallest (AV1 or VP9 + Opus)</source>
        <translation>Am kleinsten (AV1 oder VP9 + Opus)</translation>
    </message>
    <message>
        <source>Folder where the downloads are saved</source>
        <translation>Ordner, in dem die Downloads gespeichert werden</translation>
    </message>
</context>
<context>
    <name>orvella::HintActions</name>
    <message>
        <source>Some sites send their player as JavaScript, which the engine runs to find the video. Install one of the runtimes it can use:

  sudo apt install nodejs

or put the deno program (from deno.com) into %1 or the bin folder next to this application. The Downloader finds it at the next start.</source>
        <translation>Manche Websites liefern ihren Player als JavaScript, das die Engine ausführt, um das Video zu finden. Installieren Sie eine der Laufzeitumgebungen, die sie nutzen kann:

  sudo apt install nodejs

oder legen Sie das Programm deno (von deno.com) in %1 oder in den Ordner bin neben dieser Anwendung. Der Downloader findet es beim nächsten Start.</translation>
    </message>
    <message>
        <source>JavaScript runtime</source>
        <translation>JavaScript-Laufzeitumgebung</translation>
    </message>
</context>
<context>
    <name>orvella::HistoryPage</name>
    <message>
        <source>Download History</source>
        <translation>Download-Verlauf</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Alles löschen</translation>
    </message>
    <message>
        <source>Delete every record of the download history</source>
        <translation>Alle Einträge des Download-Verlaufs löschen</translation>
    </message>
    <message>
        <source>Search by filename or URL...</source>
        <translation>Nach Dateiname oder URL suchen...</translation>
    </message>
    <message>
        <source>Show only the records whose file name or address contains this text</source>
        <translation>Nur Einträge zeigen, deren Dateiname oder Adresse diesen Text enthält</translation>
    </message>
    <message>
        <source>Search the history</source>
        <translation>Verlauf durchsuchen</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Übersprungen</translation>
    </message>
    <message>
        <source>Kind of record</source>
        <translation>Art des Eintrags</translation>
    </message>
    <message>
        <source>Download history</source>
        <translation>Download-Verlauf</translation>
    </message>
    <message>
        <source>Double-click a record to open its folder, or to download it again when the file is gone; right-click for more</source>
        <translation>Doppelklick auf einen Eintrag öffnet seinen Ordner oder lädt ihn erneut herunter, wenn die Datei fehlt; Rechtsklick für mehr</translation>
    </message>
    <message>
        <source>No downloads yet.
Press Start to begin downloading.</source>
        <translation>Noch keine Downloads.
Klicken Sie auf „Starten“, um mit dem Herunterladen zu beginnen.</translation>
    </message>
    <message>
        <source>%1

Hint: %2</source>
        <translation>%1

Hinweis: %2</translation>
    </message>
    <message>
        <source>Already downloaded earlier: the download archive skipped it.</source>
        <translation>Bereits früher heruntergeladen: Das Download-Archiv hat es übersprungen.</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Download again</source>
        <translation>Erneut herunterladen</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Remove from history</source>
        <translation>Aus dem Verlauf entfernen</translation>
    </message>
    <message>
        <source>Clear history</source>
        <translation>Verlauf löschen</translation>
    </message>
    <message numerus="yes">
        <source>Delete all %n history entries?</source>
        <translation>
            <numerusform>Den %n Verlaufseintrag löschen?</numerusform>
            <numerusform>Alle %n Verlaufseinträge löschen?</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 audio   %2 video   %3 playlist   ·   %4 done   %5 skipped   %6 failed</source>
        <translation>%1 Audio   %2 Video   %3 Playlist   ·   %4 fertig   %5 übersprungen   %6 fehlgeschlagen</translation>
    </message>
    <message>
        <source>No record matches</source>
        <translation>Kein Eintrag passt</translation>
    </message>
    <message>
        <source>Show only one kind of record: audio, video, playlists, skipped or failed ones</source>
        <translation>Nur eine Art von Einträgen zeigen: Audio, Video, Playlists, übersprungene oder fehlgeschlagene</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>orvella::InfoPreview</name>
    <message>
        <source>Estimated for other options than those set now: press Info again.</source>
        <translation>Geschätzt für andere Optionen als die jetzt eingestellten: Klicken Sie erneut auf „Info“.</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;i&gt;Hint: %1&lt;/i&gt;</source>
        <translation>&lt;br&gt;&lt;i&gt;Hinweis: %1&lt;/i&gt;</translation>
    </message>
</context>
<context>
    <name>orvella::ItemDialog</name>
    <message>
        <source>Page setting</source>
        <translation>Einstellung der Seite</translation>
    </message>
    <message>
        <source>&amp;Compatibility:</source>
        <translation>&amp;Kompatibilität:</translation>
    </message>
    <message>
        <source>Compatibility</source>
        <translation>Kompatibilität</translation>
    </message>
    <message>
        <source>Which video codecs to prefer for this item; the page&apos;s choice unless another is chosen. Audio is not affected.</source>
        <translation>Welche Video-Codecs für dieses Element bevorzugt werden; die Wahl der Seite, sofern keine andere gewählt ist. Audio ist nicht betroffen.</translation>
    </message>
    <message>
        <source>Best quality (any codec)</source>
        <translation>Beste Qualität (beliebiger Codec)</translation>
    </message>
    <message>
        <source>Plays everywhere (H.264 + AAC in MP4)</source>
        <translation>Läuft überall (H.264 + AAC in MP4)</translation>
    </message>
    <message>
        <source>Smallest (AV1 or VP9 + Opus)</source>
        <translation>Am kleinsten (AV1 oder VP9 + Opus)</translation>
    </message>
    <message>
        <source>From the start</source>
        <translation>Von Anfang an</translation>
    </message>
    <message>
        <source>from the start</source>
        <translation>von Anfang an</translation>
    </message>
    <message>
        <source>Record the live stream from its beginning, as far as the site keeps it, rather than from now</source>
        <translation>Den Live-Stream von seinem Beginn an aufnehmen, soweit die Seite ihn vorhält, statt ab jetzt</translation>
    </message>
    <message>
        <source>Item options</source>
        <translation>Optionen des Eintrags</translation>
    </message>
    <message>
        <source>Asking the site what it offers…</source>
        <translation>Die Seite wird gefragt, was sie anbietet…</translation>
    </message>
    <message>
        <source>Format. Automatic follows the page&apos;s resolution and container; the others are the formats the site offers, best first (~: estimated size).</source>
        <translation>Format. Automatisch folgt der Auflösung und dem Container der Seite; die anderen sind die Formate, die die Seite anbietet, das beste zuerst (~: geschätzte Größe).</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Automatic (page settings)</source>
        <translation>Automatisch (Einstellungen der Seite)</translation>
    </message>
    <message>
        <source>&amp;Format:</source>
        <translation>&amp;Format:</translation>
    </message>
    <message>
        <source>&amp;Entries:</source>
        <translation>&amp;Einträge:</translation>
    </message>
    <message>
        <source>The entries of the playlist to download; untick those you do not want.</source>
        <translation>Die Einträge der Wiedergabeliste, die heruntergeladen werden; entfernen Sie den Haken bei denen, die Sie nicht möchten.</translation>
    </message>
    <message>
        <source>Playlist entries</source>
        <translation>Einträge der Wiedergabeliste</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Tick every entry of the playlist</source>
        <translation>Jeden Eintrag der Wiedergabeliste anhaken</translation>
    </message>
    <message>
        <source>Select none</source>
        <translation>Keine auswählen</translation>
    </message>
    <message>
        <source>Untick every entry of the playlist</source>
        <translation>Den Haken bei jedem Eintrag der Wiedergabeliste entfernen</translation>
    </message>
    <message>
        <source>File name of this item, such as %(uploader)s/%(title)s; empty: the page&apos;s. A “/” makes a folder inside the output folder.</source>
        <translation>Dateiname dieses Eintrags, etwa %(uploader)s/%(title)s; leer: der der Seite. Ein „/“ legt einen Ordner im Zielordner an.</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>the page&apos;s names</source>
        <translation>die Namen der Seite</translation>
    </message>
    <message>
        <source>File &amp;name:</source>
        <translation>Datei&amp;name:</translation>
    </message>
    <message>
        <source>The name this item gets</source>
        <translation>Der Name, den dieser Eintrag erhält</translation>
    </message>
    <message numerus="yes">
        <source>A playlist of %n entries.</source>
        <translation>
            <numerusform>Eine Wiedergabeliste mit %n Eintrag.</numerusform>
            <numerusform>Eine Wiedergabeliste mit %n Einträgen.</numerusform>
        </translation>
    </message>
    <message>
        <source>The site names no formats; Automatic is used.</source>
        <translation>Die Seite nennt keine Formate; Automatisch wird verwendet.</translation>
    </message>
    <message numerus="yes">
        <source>%n format(s) offered.</source>
        <translation>
            <numerusform>%n Format angeboten.</numerusform>
            <numerusform>%n Formate angeboten.</numerusform>
        </translation>
    </message>
    <message>
        <source>The site could not be asked: %1</source>
        <translation>Die Seite konnte nicht gefragt werden: %1</translation>
    </message>
    <message>
        <source>Hint: %1</source>
        <translation>Hinweis: %1</translation>
    </message>
    <message>
        <source>Saved as: %1</source>
        <translation>Gespeichert als: %1</translation>
    </message>
    <message numerus="yes">
        <source>&amp;Entries (%1 of %n):</source>
        <extracomment>Above the list of a playlist&apos;s entries: %1 ticked of %n.</extracomment>
        <translation>
            <numerusform>&amp;Einträge (%1 von %n):</numerusform>
            <numerusform>&amp;Einträge (%1 von %n):</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>orvella::MainWindow</name>
    <message>
        <source>Orvella Media Toolkit v%1</source>
        <translation>Orvella Media Toolkit v%1</translation>
    </message>
    <message>
        <source>Orvella Media Toolkit</source>
        <translation>Orvella Media Toolkit</translation>
    </message>
    <message>
        <source>v%1</source>
        <translation>v%1</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Versions of the program and its tools; update the engine</source>
        <translation>Versionen des Programms und seiner Werkzeuge; Engine aktualisieren</translation>
    </message>
    <message>
        <source>Downloader</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Audio Converter</source>
        <translation>Audio-Konverter</translation>
    </message>
    <message>
        <source>Video Converter</source>
        <translation>Video-Konverter</translation>
    </message>
    <message>
        <source>Download videos and audio from web addresses (Ctrl+1)</source>
        <translation>Videos und Audio von Webadressen herunterladen (Strg+1)</translation>
    </message>
    <message>
        <source>Convert audio and video files into audio files (Ctrl+2)</source>
        <translation>Audio- und Videodateien in Audiodateien umwandeln (Strg+2)</translation>
    </message>
    <message>
        <source>Convert video files into MP4, MKV or WebM (Ctrl+3)</source>
        <translation>Videodateien in MP4, MKV oder WebM umwandeln (Strg+3)</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>What was downloaded, skipped or failed (Ctrl+4)</source>
        <translation>Was heruntergeladen, übersprungen oder nicht geladen wurde (Strg+4)</translation>
    </message>
    <message>
        <source>Download videos and audio from web addresses, and convert local media files.</source>
        <translation>Videos und Audio von Webadressen herunterladen und lokale Mediendateien umwandeln.</translation>
    </message>
    <message>
        <source>addresses</source>
        <extracomment>The name of the positional arguments in the usage line of --help.</extracomment>
        <translation>Adressen</translation>
    </message>
    <message>
        <source>Web addresses to add to the download queue.</source>
        <translation>Webadressen, die in die Download-Warteschlange kommen.</translation>
    </message>
    <message>
        <source>[address...]</source>
        <translation>[Adresse...]</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Stop the running work and quit?</source>
        <translation>Laufende Arbeit abbrechen und beenden?</translation>
    </message>
    <message>
        <source>Subscriptions</source>
        <translation>Abonnements</translation>
    </message>
    <message numerus="yes">
        <source>%n new from %1</source>
        <translation>
            <numerusform>%n neuer Eintrag von %1</numerusform>
            <numerusform>%n neue Einträge von %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Followed channels and playlists, downloaded as they grow (Ctrl+5)</source>
        <translation>Abonnierte Kanäle und Playlists, heruntergeladen, sobald sie wachsen (Strg+5)</translation>
    </message>
</context>
<context>
    <name>orvella::NewFeedPanel</name>
    <message>
        <source>Web address of a channel or playlist to follow; Enter adds it</source>
        <translation>Webadresse eines Kanals oder einer Playlist zum Abonnieren; Eingabe fügt sie hinzu</translation>
    </message>
    <message>
        <source>&amp;Channel or playlist:</source>
        <translation>&amp;Kanal oder Playlist:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Follow this address: its newest entries are downloaded, later ones as they appear</source>
        <translation>Diese Adresse abonnieren: ihre neuesten Einträge werden heruntergeladen, spätere, sobald sie erscheinen</translation>
    </message>
    <message>
        <source>The download options the new subscription keeps</source>
        <translation>Die Download-Optionen, die das neue Abonnement behält</translation>
    </message>
    <message>
        <source>&amp;Options:</source>
        <translation>&amp;Optionen:</translation>
    </message>
    <message>
        <source>On adding, download the latest N entries; the others are only remembered</source>
        <translation>Beim Hinzufügen die neuesten N Einträge herunterladen; die übrigen werden nur gemerkt</translation>
    </message>
    <message>
        <source>On adding, download the &amp;latest:</source>
        <translation>Beim Hinzufügen die &amp;neuesten laden:</translation>
    </message>
    <message>
        <source>Current Downloader options</source>
        <translation>Aktuelle Optionen des Downloaders</translation>
    </message>
</context>
<context>
    <name>orvella::PresetBar</name>
    <message>
        <source>Presets: choosing one sets every option of this page</source>
        <translation>Voreinstellungen: Eine Auswahl setzt alle Optionen dieser Seite</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Voreinstellung</translation>
    </message>
    <message>
        <source>Choose a preset</source>
        <translation>Voreinstellung wählen</translation>
    </message>
    <message>
        <source>Pr&amp;eset:</source>
        <translation>&amp;Voreinstellung:</translation>
    </message>
    <message>
        <source>Save…</source>
        <extracomment>Saves the page&apos;s options as a named preset.</extracomment>
        <translation>Speichern…</translation>
    </message>
    <message>
        <source>Save the options of this page as a preset</source>
        <translation>Die Optionen dieser Seite als Voreinstellung speichern</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete the chosen preset; built-in presets stay</source>
        <translation>Die gewählte Voreinstellung löschen; eingebaute bleiben</translation>
    </message>
    <message>
        <source>Import presets from a file or export the chosen one</source>
        <translation>Voreinstellungen aus einer Datei importieren oder die gewählte exportieren</translation>
    </message>
    <message>
        <source>More preset actions</source>
        <translation>Weitere Aktionen für Voreinstellungen</translation>
    </message>
    <message>
        <source>Import presets…</source>
        <translation>Voreinstellungen importieren…</translation>
    </message>
    <message>
        <source>Export the chosen preset…</source>
        <translation>Gewählte Voreinstellung exportieren…</translation>
    </message>
    <message>
        <source>Built-in preset</source>
        <translation>Eingebaute Voreinstellung</translation>
    </message>
    <message>
        <source>Save preset</source>
        <translation>Voreinstellung speichern</translation>
    </message>
    <message>
        <source>Name of the preset:</source>
        <translation>Name der Voreinstellung:</translation>
    </message>
    <message>
        <source>A preset named “%1” exists. Replace it?</source>
        <translation>Eine Voreinstellung namens „%1“ gibt es schon. Ersetzen?</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Voreinstellung löschen</translation>
    </message>
    <message>
        <source>Delete the preset “%1”?</source>
        <translation>Die Voreinstellung „%1“ löschen?</translation>
    </message>
    <message>
        <source>Import presets</source>
        <extracomment>%1 is the reason, naming the option or value that is wrong.</extracomment>
        <translation>Voreinstellungen importieren</translation>
    </message>
    <message>
        <source>Presets (*.json);;All files (*)</source>
        <translation>Voreinstellungen (*.json);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Export preset</source>
        <translation>Voreinstellung exportieren</translation>
    </message>
    <message>
        <source>Presets (*.json)</source>
        <translation>Voreinstellungen (*.json)</translation>
    </message>
    <message>
        <source>Nothing was imported. %1</source>
        <translation>Nichts wurde importiert. %1</translation>
    </message>
</context>
<context>
    <name>orvella::QueuePanel</name>
    <message>
        <source>Web address of a video, a sound or a playlist; Enter adds it to the queue</source>
        <translation>Webadresse eines Videos, einer Audiodatei oder einer Playlist; die Eingabetaste reiht sie in die Warteschlange ein</translation>
    </message>
    <message>
        <source>Add</source>
        <extracomment>A button that adds the typed address to the queue.</extracomment>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add the address to the download queue</source>
        <translation>Adresse in die Download-Warteschlange einreihen</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Fetch video details: title, size, length before downloading</source>
        <translation>Videodetails vor dem Herunterladen abrufen: Titel, Größe, Länge</translation>
    </message>
    <message>
        <source>&amp;URL:</source>
        <translation>&amp;URL:</translation>
    </message>
    <message>
        <source>&amp;Queue:</source>
        <translation>&amp;Warteschlange:</translation>
    </message>
    <message>
        <source>Addresses to download, in order. Delete removes the selected ones, Ctrl+V pastes addresses, drag to reorder; right-click for more</source>
        <translation>Herunterzuladende Adressen in ihrer Reihenfolge. Entf entfernt die ausgewählten, Strg+V fügt Adressen ein, Ziehen ordnet um; Rechtsklick für mehr</translation>
    </message>
    <message>
        <source>Download queue</source>
        <translation>Download-Warteschlange</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the selected addresses from the queue; a running download stops</source>
        <translation>Ausgewählte Adressen aus der Warteschlange entfernen; ein laufender Download wird abgebrochen</translation>
    </message>
    <message>
        <source>Clear</source>
        <extracomment>A button that empties the queue.</extracomment>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Remove every address from the queue</source>
        <translation>Alle Adressen aus der Warteschlange entfernen</translation>
    </message>
    <message>
        <source>Retry failed</source>
        <translation>Fehlgeschlagene wiederholen</translation>
    </message>
    <message>
        <source>Queue the failed and cancelled downloads again</source>
        <translation>Fehlgeschlagene und abgebrochene Downloads erneut einreihen</translation>
    </message>
    <message>
        <source>Clear finished</source>
        <translation>Fertige entfernen</translation>
    </message>
    <message>
        <source>Remove the finished and skipped downloads from the queue</source>
        <translation>Die fertigen und übersprungenen Downloads aus der Warteschlange entfernen</translation>
    </message>
    <message>
        <source>Added from the clipboard: %1</source>
        <translation>Aus der Zwischenablage hinzugefügt: %1</translation>
    </message>
    <message>
        <source>How many addresses download at the same time</source>
        <translation>Wie viele Adressen gleichzeitig heruntergeladen werden</translation>
    </message>
    <message>
        <source>&amp;Parallel downloads:</source>
        <translation>&amp;Parallele Downloads:</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Options…</source>
        <translation>Optionen…</translation>
    </message>
    <message>
        <source>Playlist detected. Will fetch all entries on Start (size confirmation if &gt;50).</source>
        <translation>Playlist erkannt. Beim Starten werden alle Einträge abgerufen (Rückfrage zur Größe bei mehr als 50).</translation>
    </message>
    <message numerus="yes">
        <source>Added %n URL(s) to queue.</source>
        <translation>
            <numerusform>%n URL zur Warteschlange hinzugefügt.</numerusform>
            <numerusform>%n URLs zur Warteschlange hinzugefügt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Bad URL</source>
        <translation>Ungültige URL</translation>
    </message>
    <message>
        <source>URL must start with http:// or https://</source>
        <translation>Die URL muss mit http:// oder https:// beginnen</translation>
    </message>
    <message>
        <source>This address cannot be read: check it for a typing error.</source>
        <translation>Diese Adresse kann nicht gelesen werden: Prüfen Sie sie auf Tippfehler.</translation>
    </message>
    <message numerus="yes">
        <source>Queue: %n URL(s). Press Start to download all.</source>
        <translation>
            <numerusform>Warteschlange: %n URL. „Starten“ lädt alle herunter.</numerusform>
            <numerusform>Warteschlange: %n URLs. „Starten“ lädt alle herunter.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Queue: %n URL(s).</source>
        <translation>
            <numerusform>Warteschlange: %n URL.</numerusform>
            <numerusform>Warteschlange: %n URLs.</numerusform>
        </translation>
    </message>
    <message>
        <source>Queue cleared.</source>
        <translation>Warteschlange geleert.</translation>
    </message>
    <message>
        <source>No program is set up to open %1.</source>
        <translation>Kein Programm ist zum Öffnen von %1 eingerichtet.</translation>
    </message>
    <message numerus="yes">
        <source>Cleared %n finished download(s).</source>
        <translation>
            <numerusform>%n fertiger Download entfernt.</numerusform>
            <numerusform>%n fertige Downloads entfernt.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>orvella::QueueView</name>
    <message>
        <source>Live</source>
        <translation>Live</translation>
    </message>
</context>
<context>
    <name>orvella::RunControls</name>
    <message>
        <source>Convert</source>
        <translation>Umwandeln</translation>
    </message>
    <message>
        <source>Convert every file in the list (Ctrl+Return)</source>
        <translation>Alle Dateien der Liste umwandeln (Strg+Eingabe)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop the running conversions; the files not converted stay in the list</source>
        <translation>Laufende Umwandlungen abbrechen; nicht umgewandelte Dateien bleiben in der Liste</translation>
    </message>
    <message>
        <source>How many files are converted at the same time</source>
        <translation>Wie viele Dateien gleichzeitig umgewandelt werden</translation>
    </message>
    <message>
        <source>Parallel &amp;jobs:</source>
        <translation>&amp;Parallele Aufträge:</translation>
    </message>
    <message>
        <source>Ready.</source>
        <translation>Bereit.</translation>
    </message>
</context>
<context>
    <name>orvella::ServiceNotice</name>
    <message>
        <source>Home server</source>
        <translation>Heimserver</translation>
    </message>
    <message>
        <source>The home server of this program runs (process %1) and owns the queue, the history and the subscriptions, so the window does not open. Addresses given to the program go to its queue.

Its web page: %2</source>
        <translation>Der Heimserver dieses Programms läuft (Prozess %1) und verwaltet die Warteschlange, den Verlauf und die Abos, darum öffnet sich das Fenster nicht. Adressen, die dem Programm gegeben werden, kommen in seine Warteschlange.

Seine Webseite: %2</translation>
    </message>
    <message>
        <source>Open the web page</source>
        <translation>Webseite öffnen</translation>
    </message>
</context>
<context>
    <name>orvella::SubscriptionDialog</name>
    <message>
        <source>Offer as a &amp;podcast feed on the home server</source>
        <translation>Auf dem Heimserver als &amp;Podcast-Feed anbieten</translation>
    </message>
    <message>
        <source>The home server (--serve) serves the downloaded entries as a podcast feed at an address with a secret of its own; turning it off and on again makes a new one</source>
        <translation>Der Heimserver (--serve) bietet die geladenen Einträge als Podcast-Feed unter einer Adresse mit eigenem Geheimnis an; Aus- und wieder Einschalten erzeugt ein neues</translation>
    </message>
    <message>
        <source>Give this address to a podcast app; the host is the one the home server is reached by</source>
        <translation>Diese Adresse einer Podcast-App geben; als Host den, unter dem der Heimserver erreichbar ist</translation>
    </message>
    <message>
        <source>Podcast feed address</source>
        <translation>Adresse des Podcast-Feeds</translation>
    </message>
    <message>
        <source>Feed address:</source>
        <translation>Feed-Adresse:</translation>
    </message>
    <message>
        <source>queued in the Downloader</source>
        <translation>im Downloader eingereiht</translation>
    </message>
    <message>
        <source>downloaded</source>
        <translation>heruntergeladen</translation>
    </message>
    <message>
        <source>not downloaded (listed on adding)</source>
        <translation>nicht heruntergeladen (beim Hinzufügen aufgelistet)</translation>
    </message>
    <message>
        <source>downloaded or listed on adding</source>
        <translation>heruntergeladen oder beim Hinzufügen aufgelistet</translation>
    </message>
    <message>
        <source>failed %1 of %2 times; tried again at the next check</source>
        <translation>%1 von %2 Mal fehlgeschlagen; bei der nächsten Prüfung erneut versucht</translation>
    </message>
    <message>
        <source>given up after %1 failures</source>
        <translation>nach %1 Fehlschlägen aufgegeben</translation>
    </message>
    <message>
        <source>Subscription: %1</source>
        <translation>Abo: %1</translation>
    </message>
    <message>
        <source>&amp;Audio only</source>
        <translation>Nur &amp;Audio</translation>
    </message>
    <message>
        <source>Download the entries as audio files instead of videos</source>
        <translation>Die Einträge als Audiodateien statt als Videos herunterladen</translation>
    </message>
    <message>
        <source>The format the entries are saved in</source>
        <translation>Das Format, in dem die Einträge gespeichert werden</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>&amp;Format:</source>
        <translation>&amp;Format:</translation>
    </message>
    <message>
        <source>The highest video resolution to download</source>
        <translation>Die höchste Videoauflösung, die heruntergeladen wird</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>&amp;Resolution:</source>
        <translation>&amp;Auflösung:</translation>
    </message>
    <message>
        <source>The folder new entries are saved in</source>
        <translation>Der Ordner, in dem neue Einträge gespeichert werden</translation>
    </message>
    <message>
        <source>The latest N entries are downloaded; raising it downloads the newest ones that were only listed when the subscription was added</source>
        <translation>Die neuesten N Einträge werden heruntergeladen; ein höherer Wert lädt die neuesten, die beim Hinzufügen des Abos nur aufgelistet wurden</translation>
    </message>
    <message>
        <source>Latest entries</source>
        <translation>Neueste Einträge</translation>
    </message>
    <message>
        <source>Download the &amp;latest:</source>
        <translation>Die &amp;neuesten laden:</translation>
    </message>
    <message numerus="yes">
        <source>Known entries (%n):</source>
        <translation>
            <numerusform>Bekannte Einträge (%n):</numerusform>
            <numerusform>Bekannte Einträge (%n):</numerusform>
        </translation>
    </message>
    <message>
        <source>The entries this subscription remembers and what became of each</source>
        <translation>Die Einträge, die sich dieses Abo merkt, und was aus jedem wurde</translation>
    </message>
    <message>
        <source>Known entries</source>
        <translation>Bekannte Einträge</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Eintrag</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Stand</translation>
    </message>
    <message>
        <source>No folder</source>
        <translation>Kein Ordner</translation>
    </message>
    <message>
        <source>Give the folder new entries are saved in.</source>
        <translation>Geben Sie den Ordner an, in dem neue Einträge gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>orvella::SubscriptionsPage</name>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Stop following the selected subscriptions; downloaded files stay</source>
        <translation>Die gewählten Abonnements beenden; heruntergeladene Dateien bleiben</translation>
    </message>
    <message>
        <source>Check now</source>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <source>List every subscription now and download what is new</source>
        <translation>Alle Abonnements jetzt abrufen und Neues herunterladen</translation>
    </message>
    <message>
        <source>Ready.</source>
        <translation>Bereit.</translation>
    </message>
    <message>
        <source>Not a web address</source>
        <translation>Keine Webadresse</translation>
    </message>
    <message>
        <source>“%1” is not a web address. Give the address of a channel or a playlist.</source>
        <translation>„%1“ ist keine Webadresse. Geben Sie die Adresse eines Kanals oder einer Playlist an.</translation>
    </message>
    <message>
        <source>Followed already</source>
        <translation>Schon abonniert</translation>
    </message>
    <message>
        <source>This address is followed already:
%1</source>
        <translation>Diese Adresse ist schon abonniert:
%1</translation>
    </message>
    <message>
        <source>Listing %1…</source>
        <translation>%1 wird abgerufen …</translation>
    </message>
    <message>
        <source>Not added: %1</source>
        <translation>Nicht hinzugefügt: %1</translation>
    </message>
    <message>
        <source>%1

Hint: %2</source>
        <translation>%1

Hinweis: %2</translation>
    </message>
    <message>
        <source>Not a channel or playlist</source>
        <translation>Kein Kanal und keine Playlist</translation>
    </message>
    <message>
        <source>%1 is a single entry, not a channel or playlist. Follow it anyway, as a subscription with one entry?</source>
        <translation>%1 ist ein einzelner Eintrag, kein Kanal und keine Playlist. Trotzdem abonnieren, als Abonnement mit einem Eintrag?</translation>
    </message>
    <message>
        <source>Not added.</source>
        <translation>Nicht hinzugefügt.</translation>
    </message>
    <message numerus="yes">
        <source>Following %1: %n entry(s) queued.</source>
        <translation>
            <numerusform>%1 abonniert: %n Eintrag eingereiht.</numerusform>
            <numerusform>%1 abonniert: %n Einträge eingereiht.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stopped following %n subscription(s).</source>
        <translation>
            <numerusform>%n Abonnement beendet.</numerusform>
            <numerusform>%n Abonnements beendet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Checking %n subscription(s)…</source>
        <translation>
            <numerusform>%n Abonnement wird geprüft …</numerusform>
            <numerusform>%n Abonnements werden geprüft …</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Checked: %n new entry(s).</source>
        <translation>
            <numerusform>Geprüft: %n neuer Eintrag.</numerusform>
            <numerusform>Geprüft: %n neue Einträge.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n check(s) failed; see the rows.</source>
        <translation>
            <numerusform>%n Prüfung fehlgeschlagen; siehe die Zeilen.</numerusform>
            <numerusform>%n Prüfungen fehlgeschlagen; siehe die Zeilen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>Bearbeiten…</translation>
    </message>
    <message>
        <source>Change the selected subscription&apos;s format, folder and latest entries, and see what became of its entries (or double-click its row)</source>
        <translation>Format, Ordner und neueste Einträge des gewählten Abos ändern und sehen, was aus seinen Einträgen wurde (oder seine Zeile doppelt anklicken)</translation>
    </message>
    <message>
        <source>Saved the options of %1.</source>
        <translation>Die Optionen von %1 wurden gespeichert.</translation>
    </message>
    <message>
        <source>Not listed: %1</source>
        <translation>Nicht aufgelistet: %1</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n more entry(s) queued.</source>
        <translation>
            <numerusform>%1: %n weiterer Eintrag eingereiht.</numerusform>
            <numerusform>%1: %n weitere Einträge eingereiht.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>orvella::VideoOptions</name>
    <message>
        <source>Picture size of the converted files: the shorter side at most this many pixels, the aspect kept; smaller videos keep their size</source>
        <translation>Bildgröße der umgewandelten Dateien: die kürzere Seite höchstens so viele Pixel, das Seitenverhältnis bleibt; kleinere Videos behalten ihre Größe</translation>
    </message>
    <message>
        <source>Keep</source>
        <extracomment>A picture size, such as 1080p; &quot;Keep&quot; leaves the source&apos;s size.</extracomment>
        <translation>Beibehalten</translation>
    </message>
    <message>
        <source>%1p</source>
        <translation>%1p</translation>
    </message>
    <message>
        <source>Si&amp;ze:</source>
        <translation>&amp;Größe:</translation>
    </message>
    <message>
        <source>The encoder&apos;s quality number (CRF): lower is better and larger; about 18 looks like the source, 28 is small</source>
        <translation>Die Qualitätszahl des Encoders (CRF): kleiner ist besser und größer; etwa 18 sieht aus wie die Quelle, 28 ist klein</translation>
    </message>
    <message>
        <source>CRF</source>
        <translation>CRF</translation>
    </message>
    <message>
        <source>CR&amp;F:</source>
        <translation>C&amp;RF:</translation>
    </message>
    <message>
        <source>Picture quality against file size</source>
        <translation>Bildqualität gegenüber Dateigröße</translation>
    </message>
    <message>
        <source>&amp;Quality:</source>
        <translation>&amp;Qualität:</translation>
    </message>
    <message>
        <source>Copy audio</source>
        <translation>Audio kopieren</translation>
    </message>
    <message>
        <source>Keep the sound as it is instead of encoding it again</source>
        <translation>Ton unverändert übernehmen, statt ihn neu zu kodieren</translation>
    </message>
    <message>
        <source>VA-API (%1)</source>
        <extracomment>%1 is the FFmpeg encoder&apos;s name, such as h264_vaapi.</extracomment>
        <translation>VA-API (%1)</translation>
    </message>
    <message>
        <source>NVIDIA NVENC (%1)</source>
        <translation>NVIDIA NVENC (%1)</translation>
    </message>
    <message>
        <source>Intel Quick Sync (%1)</source>
        <translation>Intel Quick Sync (%1)</translation>
    </message>
    <message>
        <source>Video codec of the converted files: H.265 and AV1 give smaller files at the same quality, H.264 plays everywhere</source>
        <translation>Video-Codec der umgewandelten Dateien: H.265 und AV1 ergeben bei gleicher Qualität kleinere Dateien, H.264 läuft überall</translation>
    </message>
    <message>
        <source>Co&amp;dec:</source>
        <translation>Co&amp;dec:</translation>
    </message>
    <message>
        <source>Encode on the processor, or on a graphics device of this computer that passed a test encode (much faster, with decoding on the device too)</source>
        <translation>Auf dem Prozessor codieren oder auf einem Grafikgerät dieses Computers, das eine Testcodierung bestanden hat (viel schneller, auch das Dekodieren läuft auf dem Gerät)</translation>
    </message>
    <message>
        <source>E&amp;ncoder:</source>
        <translation>E&amp;ncoder:</translation>
    </message>
    <message>
        <source>The installed FFmpeg has no encoder for %1</source>
        <translation>Das installierte FFmpeg hat keinen Encoder für %1</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Software</translation>
    </message>
</context>
<context>
    <name>orvella::WatchPanel</name>
    <message>
        <source>Folder does not exist: %1</source>
        <translation>Der Ordner existiert nicht: %1</translation>
    </message>
    <message>
        <source>%1 Done %2 %3</source>
        <translation>%1 Fertig %2 %3</translation>
    </message>
    <message>
        <source>%1 Error: %2</source>
        <translation>%1 Fehler: %2</translation>
    </message>
    <message>
        <source>Watch folder</source>
        <translation>Ordner überwachen</translation>
    </message>
    <message>
        <source>While the program runs, convert each media file that arrives in this folder with the options above, once it has stopped growing; files converted before are never converted again</source>
        <translation>Solange das Programm läuft, jede Mediendatei, die in diesem Ordner ankommt, mit den Optionen oben umwandeln, sobald sie nicht mehr wächst; bereits umgewandelte Dateien werden nie erneut umgewandelt</translation>
    </message>
    <message>
        <source>The folder watched for new files to convert</source>
        <translation>Der Ordner, der auf neue umzuwandelnde Dateien überwacht wird</translation>
    </message>
    <message>
        <source>Watched folder</source>
        <translation>Überwachter Ordner</translation>
    </message>
    <message>
        <source>Folder to watch</source>
        <translation>Zu überwachender Ordner</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Choose the folder to watch</source>
        <translation>Den zu überwachenden Ordner wählen</translation>
    </message>
    <message>
        <source>Choose the watched folder</source>
        <translation>Den überwachten Ordner wählen</translation>
    </message>
    <message>
        <source>Subfolders</source>
        <translation>Unterordner</translation>
    </message>
    <message>
        <source>Also convert files that arrive in subfolders of the watched folder; the output folder mirrors them</source>
        <translation>Auch Dateien umwandeln, die in Unterordnern des überwachten Ordners ankommen; der Zielordner bildet sie nach</translation>
    </message>
    <message>
        <source>Select folder to watch</source>
        <translation>Zu überwachenden Ordner auswählen</translation>
    </message>
    <message>
        <source>Watching %1: %2 converted</source>
        <extracomment>%1 is the watched folder, %2 how many of its files were converted.</extracomment>
        <translation>Überwache %1: %2 umgewandelt</translation>
    </message>
</context>
</TS>
