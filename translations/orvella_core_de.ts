<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>orvella::AudioLeveller</name>
    <message>
        <source>Loudness measurement lacks &apos;%1&apos;</source>
        <translation>Der Lautheitsmessung fehlt „%1“</translation>
    </message>
    <message>
        <source>The loudness of %1 could not be measured</source>
        <translation>Die Lautheit von %1 konnte nicht gemessen werden</translation>
    </message>
    <message>
        <source>Could not replace %1: %2</source>
        <translation>%1 konnte nicht ersetzt werden: %2</translation>
    </message>
</context>
<context>
    <name>orvella::BatchRunner</name>
    <message>
        <source>Paused by the site — retrying in %1</source>
        <translation>Von der Website pausiert — neuer Versuch in %1</translation>
    </message>
</context>
<context>
    <name>orvella::BrowserProfiles</name>
    <message>
        <source>No %1 profile was found on this computer. Sign in to the site with %1 first, or choose the browser you use.</source>
        <extracomment>%1 is a browser&apos;s name, such as Firefox.</extracomment>
        <translation>Auf diesem Computer wurde kein %1-Profil gefunden. Melden Sie sich zuerst mit %1 bei der Website an oder wählen Sie den Browser, den Sie verwenden.</translation>
    </message>
    <message>
        <source>Unknown browser: %1</source>
        <translation>Unbekannter Browser: %1</translation>
    </message>
</context>
<context>
    <name>orvella::CommandLine</name>
    <message>
        <source>%1 Recording a live stream: Ctrl+C stops it and keeps what was recorded.</source>
        <translation>%1 Ein Livestream wird aufgenommen: Strg+C beendet die Aufnahme und behält das Aufgenommene.</translation>
    </message>
    <message>
        <source>Stopping the recording and keeping what was recorded; press Ctrl+C again to cancel it.</source>
        <translation>Die Aufnahme wird beendet und das Aufgenommene behalten; erneut Strg+C drücken, um sie abzubrechen.</translation>
    </message>
    <message>
        <source>Recording %1</source>
        <translation>Aufnahme %1</translation>
    </message>
    <message>
        <source>%1 Failed: %2: %3</source>
        <translation>%1 Fehlgeschlagen: %2: %3</translation>
    </message>
    <message>
        <source>%1 Starting: %2</source>
        <translation>%1 Start: %2</translation>
    </message>
    <message>
        <source>%1 Done: %2</source>
        <translation>%1 Fertig: %2</translation>
    </message>
    <message>
        <source>%1 Skipped (already downloaded): %2</source>
        <translation>%1 Übersprungen (schon heruntergeladen): %2</translation>
    </message>
    <message>
        <source>%1 Cancelled: %2</source>
        <translation>%1 Abgebrochen: %2</translation>
    </message>
    <message>
        <source>Interrupted: every download was stopped and its partial file removed.</source>
        <translation>Unterbrochen: jeder Download wurde gestoppt und seine Teildatei entfernt.</translation>
    </message>
    <message>
        <source>Finished: %1 of %2 done, %3 skipped, %4 failed.</source>
        <translation>Fertig: %1 von %2 erledigt, %3 übersprungen, %4 fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The output folder cannot be made: %1</source>
        <translation>Der Ausgabeordner kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>--download needs at least one web address.</source>
        <translation>--download braucht mindestens eine Webadresse.</translation>
    </message>
    <message>
        <source>Not a web address: %1</source>
        <translation>Keine Webadresse: %1</translation>
    </message>
    <message>
        <source>The format “%1” is not one of mp4, mkv, webm, mp3, m4a, opus.</source>
        <translation>Das Format „%1“ ist keines von mp4, mkv, webm, mp3, m4a, opus.</translation>
    </message>
    <message>
        <source>--audio saves sound only; %1 is a video format.</source>
        <translation>--audio speichert nur den Ton; %1 ist ein Videoformat.</translation>
    </message>
    <message>
        <source>The height “%1” is not a number of pixels.</source>
        <translation>Die Höhe „%1“ ist keine Pixelzahl.</translation>
    </message>
    <message>
        <source>The history could not be saved to %1.</source>
        <translation>Der Verlauf konnte nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>--convert takes audio or video, not “%1”.</source>
        <translation>--convert nimmt audio oder video, nicht „%1“.</translation>
    </message>
    <message>
        <source>There is no %1 converter preset “%2”; there are: %3.</source>
        <translation>Es gibt keine Vorlage „%2“ des Konverters %1; vorhanden sind: %3.</translation>
    </message>
    <message>
        <source>--convert needs at least one file.</source>
        <translation>--convert braucht mindestens eine Datei.</translation>
    </message>
    <message>
        <source>No such file: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>The format “%1” is not one of %2.</source>
        <translation>Das Format „%1“ ist keines von %2.</translation>
    </message>
    <message>
        <source>%1 Converting: %2</source>
        <translation>%1 Umwandlung: %2</translation>
    </message>
    <message>
        <source>Interrupted: every conversion was stopped and its partial file removed.</source>
        <translation>Unterbrochen: jede Umwandlung wurde gestoppt und ihre Teildatei entfernt.</translation>
    </message>
    <message>
        <source>Finished: %1 of %2 done, %3 failed.</source>
        <translation>Fertig: %1 von %2 erledigt, %3 fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The running window checks the subscriptions.</source>
        <translation>Das laufende Fenster prüft die Abonnements.</translation>
    </message>
    <message>
        <source>The running home server checks the subscriptions.</source>
        <translation>Der laufende Heimserver prüft die Abonnements.</translation>
    </message>
    <message>
        <source>Another copy of the program runs but did not answer; nothing was checked.</source>
        <translation>Eine andere Kopie des Programms läuft, hat aber nicht geantwortet; nichts wurde geprüft.</translation>
    </message>
    <message>
        <source>No subscriptions to check.</source>
        <translation>Keine Abonnements zu prüfen.</translation>
    </message>
    <message>
        <source>Check failed: %1: %2</source>
        <translation>Prüfung fehlgeschlagen: %1: %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>--install-timer takes at most one number of hours.</source>
        <translation>--install-timer nimmt höchstens eine Stundenzahl.</translation>
    </message>
    <message>
        <source>The hours between checks must be %1 to %2.</source>
        <translation>Die Stunden zwischen den Prüfungen müssen %1 bis %2 sein.</translation>
    </message>
    <message>
        <source>--remove-timer takes no arguments.</source>
        <translation>--remove-timer nimmt keine Argumente.</translation>
    </message>
    <message>
        <source>Download videos and audio from web addresses, and convert local media files.

Without options the window opens, with the addresses given in its download queue. With one of the options below the program works without a window and needs no display: for scripts, cron and timers.

Exit codes: 0 all done, 1 some item failed, 2 bad usage, 3 another copy holds the files and did not answer, 130 interrupted.</source>
        <translation>Videos und Audio von Webadressen herunterladen und lokale Mediendateien umwandeln.

Ohne Optionen öffnet sich das Fenster, mit den angegebenen Adressen in seiner Download-Warteschlange. Mit einer der Optionen unten arbeitet das Programm ohne Fenster und braucht keine Anzeige: für Skripte, Cron und Timer.

Exit-Codes: 0 alles erledigt, 1 ein Eintrag fehlgeschlagen, 2 falscher Aufruf, 3 eine andere Kopie hält die Dateien und hat nicht geantwortet, 130 unterbrochen.</translation>
    </message>
    <message>
        <source>Download the addresses given, with the Downloader&apos;s options. Ctrl+C stops the recording of a live stream and keeps what was recorded; a second Ctrl+C cancels.</source>
        <translation>Die angegebenen Adressen mit den Optionen des Downloaders herunterladen. Strg+C beendet die Aufnahme eines Livestreams und behält das Aufgenommene; ein zweites Strg+C bricht ab.</translation>
    </message>
    <message>
        <source>Convert the files (or folders) given with the audio or the video converter&apos;s options.</source>
        <translation>Die angegebenen Dateien (oder Ordner) mit den Optionen des Audio- oder Video-Konverters umwandeln.</translation>
    </message>
    <message>
        <source>audio|video</source>
        <translation>audio|video</translation>
    </message>
    <message>
        <source>Check every subscription and download what is new. A running window is asked to do it instead.</source>
        <translation>Alle Abonnements prüfen und Neues herunterladen. Ein laufendes Fenster wird stattdessen darum gebeten.</translation>
    </message>
    <message>
        <source>Check the subscriptions every HOURS hours (default 6), also while the program is closed: a systemd user timer.</source>
        <translation>Die Abonnements alle HOURS Stunden prüfen (Standard 6), auch wenn das Programm geschlossen ist: ein systemd-Benutzer-Timer.</translation>
    </message>
    <message>
        <source>Remove that timer.</source>
        <translation>Diesen Timer entfernen.</translation>
    </message>
    <message>
        <source>With --download: save the sound only.</source>
        <translation>Mit --download: nur den Ton speichern.</translation>
    </message>
    <message>
        <source>The file format: mp4, mkv, webm, mp3, m4a or opus (or a converter&apos;s format).</source>
        <translation>Das Dateiformat: mp4, mkv, webm, mp3, m4a oder opus (oder ein Format eines Konverters).</translation>
    </message>
    <message>
        <source>format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>With --download: the largest picture height in pixels (0: no limit).</source>
        <translation>Mit --download: die größte Bildhöhe in Pixeln (0: keine Grenze).</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>The folder the files are saved in.</source>
        <translation>Der Ordner, in dem die Dateien gespeichert werden.</translation>
    </message>
    <message>
        <source>folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Use the options of a saved preset.</source>
        <translation>Die Optionen einer gespeicherten Vorlage verwenden.</translation>
    </message>
    <message>
        <source>name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>addresses</source>
        <extracomment>The name of the positional arguments in the usage line of --help.</extracomment>
        <translation>Adressen</translation>
    </message>
    <message>
        <source>Web addresses (for the window or --download), files (--convert) or HOURS (--install-timer).</source>
        <translation>Webadressen (für das Fenster oder --download), Dateien (--convert) oder HOURS (--install-timer).</translation>
    </message>
    <message>
        <source>[address|file...]</source>
        <translation>[Adresse|Datei...]</translation>
    </message>
    <message>
        <source>Give one of --download, --convert, --check-subscriptions, --install-timer, --remove-timer.</source>
        <translation>Geben Sie eine von --download, --convert, --check-subscriptions, --install-timer, --remove-timer an.</translation>
    </message>
    <message>
        <source>--format, --output and --preset go with --download or --convert.</source>
        <translation>--format, --output und --preset gehören zu --download oder --convert.</translation>
    </message>
    <message>
        <source>--check-subscriptions takes no arguments.</source>
        <translation>--check-subscriptions nimmt keine Argumente.</translation>
    </message>
    <message>
        <source>The %1 converter preset “%2” cannot be read from %3: %4</source>
        <translation>Die Vorlage „%2“ des Konverters %1 kann nicht aus %3 gelesen werden: %4</translation>
    </message>
    <message>
        <source>Run as a home server without a window: the queue, the subscriptions and the history, with a web page and an API (default 127.0.0.1:8790).</source>
        <translation>Als Heimserver ohne Fenster laufen: die Warteschlange, die Abos und der Verlauf, mit einer Webseite und einer API (Vorgabe 127.0.0.1:8790).</translation>
    </message>
    <message>
        <source>With --serve: the address and port to listen on.</source>
        <translation>Mit --serve: die Adresse und der Port, auf denen gehört wird.</translation>
    </message>
    <message>
        <source>HOST:PORT</source>
        <translation>HOST:PORT</translation>
    </message>
    <message>
        <source>With --serve: print the service&apos;s token (made if needed) and exit.</source>
        <translation>Mit --serve: das Token des Dienstes ausgeben (wenn nötig erzeugt) und beenden.</translation>
    </message>
    <message>
        <source>Run the home server as a systemd user service, started with the session.</source>
        <translation>Den Heimserver als systemd-Benutzerdienst betreiben, der mit der Sitzung startet.</translation>
    </message>
    <message>
        <source>Stop and remove that service.</source>
        <translation>Diesen Dienst beenden und entfernen.</translation>
    </message>
    <message>
        <source>%1 (FFmpeg: %2)</source>
        <translation>%1 (FFmpeg: %2)</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message>
        <source>Playlist %1: %2</source>
        <extracomment>A playlist&apos;s outcome: %1 its address, %2 &quot;6 of 6 done&quot;.</extracomment>
        <translation>Playlist %1: %2</translation>
    </message>
    <message>
        <source>Playlist error: %1: %2</source>
        <translation>Playlist-Fehler: %1: %2</translation>
    </message>
    <message>
        <source>The compatibility “%1” is not one of best, everywhere, small.</source>
        <translation>Die Kompatibilität „%1“ ist keine von best, everywhere, small.</translation>
    </message>
    <message>
        <source>--parallel takes a number from %1 to %2.</source>
        <translation>--parallel nimmt eine Zahl von %1 bis %2.</translation>
    </message>
    <message>
        <source>The entries “%1” are not a list such as 1-3,7.</source>
        <translation>Die Einträge „%1“ sind keine Liste wie 1-3,7.</translation>
    </message>
    <message>
        <source>With --download: best (any codec), everywhere (H.264 and AAC in MP4, converted when the site has no such format) or small (AV1 or VP9 with Opus).</source>
        <translation>Mit --download: best (jeder Codec), everywhere (H.264 und AAC in MP4, umgewandelt, wenn die Seite kein solches Format hat) oder small (AV1 oder VP9 mit Opus).</translation>
    </message>
    <message>
        <source>choice</source>
        <translation>Wahl</translation>
    </message>
    <message>
        <source>With --download: how many downloads run at once, a playlist&apos;s entries among them (default: the Downloader&apos;s setting).</source>
        <translation>Mit --download: wie viele Downloads gleichzeitig laufen, die Einträge einer Playlist darunter (Standard: die Einstellung des Downloaders).</translation>
    </message>
    <message>
        <source>With --download: the entries of a playlist to download, such as 1-3,7.</source>
        <translation>Mit --download: die herunterzuladenden Einträge einer Playlist, etwa 1-3,7.</translation>
    </message>
    <message>
        <source>list</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>an error of unknown kind</source>
        <translation>ein Fehler unbekannter Art</translation>
    </message>
    <message>
        <source>--audio, --height and --compat go with --download.</source>
        <translation>--audio, --height und --compat gehören zu --download.</translation>
    </message>
    <message>
        <source>The run was stopped by an error: %1</source>
        <translation>Der Lauf wurde durch einen Fehler beendet: %1</translation>
    </message>
</context>
<context>
    <name>orvella::Constants</name>
    <message>
        <source>Best (no limit)</source>
        <translation>Beste (ohne Begrenzung)</translation>
    </message>
</context>
<context>
    <name>orvella::ConversionWorkerBase</name>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
</context>
<context>
    <name>orvella::ConvertHints</name>
    <message>
        <source>The disk is full. Free some space or choose another output folder.</source>
        <translation>Der Datenträger ist voll. Geben Sie Speicherplatz frei oder wählen Sie einen anderen Ausgabeordner.</translation>
    </message>
    <message>
        <source>No permission to write there. Choose another output folder.</source>
        <translation>Keine Berechtigung, dort zu schreiben. Wählen Sie einen anderen Ausgabeordner.</translation>
    </message>
    <message>
        <source>The loudness could not be measured; the file may have no sound. Try again without loudness levelling.</source>
        <translation>Die Lautheit konnte nicht gemessen werden; die Datei hat vielleicht keinen Ton. Versuchen Sie es ohne Lautheitsangleichung.</translation>
    </message>
    <message>
        <source>The file is incomplete, perhaps an unfinished download or copy. Get the file again.</source>
        <translation>Die Datei ist unvollständig, vielleicht ein abgebrochener Download oder eine unvollständige Kopie. Holen Sie die Datei erneut.</translation>
    </message>
    <message>
        <source>The chosen format cannot hold this audio or video. Choose another format.</source>
        <translation>Das gewählte Format kann diesen Ton oder dieses Video nicht aufnehmen. Wählen Sie ein anderes Format.</translation>
    </message>
    <message>
        <source>The file is no longer there; it was moved or deleted.</source>
        <translation>Die Datei ist nicht mehr vorhanden; sie wurde verschoben oder gelöscht.</translation>
    </message>
    <message>
        <source>This is not a media file FFmpeg can read, or it is damaged.</source>
        <translation>Das ist keine Mediendatei, die FFmpeg lesen kann, oder sie ist beschädigt.</translation>
    </message>
</context>
<context>
    <name>orvella::ConvertWorker</name>
    <message>
        <source>%1 Scanning loudness (pass 1/2)...</source>
        <translation>%1 Lautheit wird gemessen (Durchgang 1/2)…</translation>
    </message>
    <message>
        <source>%1 Converting %2...</source>
        <translation>%1 %2 wird umgewandelt…</translation>
    </message>
    <message>
        <source>%1 Loudness already on target, converting (pass 2/2)...</source>
        <translation>%1 Lautheit stimmt bereits, wird umgewandelt (Durchgang 2/2)…</translation>
    </message>
    <message>
        <source>%1 Applying loudnorm + converting (pass 2/2)...</source>
        <translation>%1 Lautheit wird angeglichen und umgewandelt (Durchgang 2/2)…</translation>
    </message>
    <message>
        <source>%1 Peak already on target, converting (pass 2/2)...</source>
        <translation>%1 Spitzenpegel stimmt bereits, wird umgewandelt (Durchgang 2/2)…</translation>
    </message>
    <message>
        <source>%1 Applying peak gain + converting (pass 2/2)...</source>
        <translation>%1 Spitzenpegel wird angeglichen und umgewandelt (Durchgang 2/2)…</translation>
    </message>
    <message>
        <source>%1 Writing loudness tags…</source>
        <translation>%1 Lautheits-Tags werden geschrieben…</translation>
    </message>
    <message>
        <source>Loudness tags cannot be written into %1 files</source>
        <translation>In %1-Dateien lassen sich keine Lautheits-Tags schreiben</translation>
    </message>
    <message>
        <source>%1 Album loudness tags written</source>
        <translation>%1 Album-Lautheits-Tags geschrieben</translation>
    </message>
    <message>
        <source>%1 Correcting the loudness by %2 dB...</source>
        <translation>%1 Lautheit wird um %2 dB korrigiert...</translation>
    </message>
    <message>
        <source>%1 LUFS: held by the %2 dBTP limit</source>
        <extracomment>The converted file&apos;s loudness and the true-peak limit that kept it below its target.</extracomment>
        <translation>%1 LUFS: durch die Grenze von %2 dBTP gehalten</translation>
    </message>
</context>
<context>
    <name>orvella::ConverterOptions</name>
    <message>
        <source>Custom</source>
        <extracomment>A quality set by hand, as a CRF number.</extracomment>
        <translation>Eigene</translation>
    </message>
    <message>
        <source>As-is (no change)</source>
        <translation>Unverändert</translation>
    </message>
    <message>
        <source>44100 Hz (CD / standard)</source>
        <translation>44100 Hz (CD / Standard)</translation>
    </message>
    <message>
        <source>48000 Hz (video / broadcast)</source>
        <translation>48000 Hz (Video / Rundfunk)</translation>
    </message>
    <message>
        <source>96000 Hz (hi-res)</source>
        <translation>96000 Hz (Hi-Res)</translation>
    </message>
    <message>
        <source>Keep quality</source>
        <translation>Qualität erhalten</translation>
    </message>
    <message>
        <source>Balanced</source>
        <translation>Ausgewogen</translation>
    </message>
    <message>
        <source>Smaller file</source>
        <translation>Kleinere Datei</translation>
    </message>
</context>
<context>
    <name>orvella::ConverterPage</name>
    <message>
        <source>File not found: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>%1 Preparing %2...</source>
        <translation>%1 Vorbereitung von %2 …</translation>
    </message>
</context>
<context>
    <name>orvella::DownloadExtras</name>
    <message>
        <source>The time range “%1” is not understood. Use a start and an end such as 1:30-2:45 or 90-165, or 1:30- for the rest.</source>
        <translation>Der Zeitbereich „%1“ ist nicht verständlich. Geben Sie Anfang und Ende an, etwa 1:30-2:45 oder 90-165, oder 1:30- für den Rest.</translation>
    </message>
    <message>
        <source>The time range “%1” ends before it starts. The end must come after the start.</source>
        <translation>Der Zeitbereich „%1“ endet, bevor er beginnt. Das Ende muss nach dem Anfang liegen.</translation>
    </message>
</context>
<context>
    <name>orvella::DownloadQueue</name>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Recording %1</source>
        <translation>Aufnahme %1</translation>
    </message>
    <message>
        <source>Finishing the recording…</source>
        <translation>Aufnahme wird abgeschlossen…</translation>
    </message>
    <message>
        <source>Waiting for the stream to begin · next look in %1</source>
        <extracomment>%1 the time until the engine looks again, such as &quot;0:12&quot;</extracomment>
        <translation>Wartet auf den Beginn des Streams · nächster Blick in %1</translation>
    </message>
    <message>
        <source>Merging…</source>
        <translation>Wird zusammengeführt…</translation>
    </message>
    <message>
        <source>Extracting audio…</source>
        <translation>Audio wird extrahiert…</translation>
    </message>
    <message>
        <source>Embedding…</source>
        <translation>Wird eingebettet…</translation>
    </message>
    <message>
        <source>Fixing up…</source>
        <translation>Wird korrigiert…</translation>
    </message>
    <message>
        <source>Converting…</source>
        <translation>Wird umgewandelt…</translation>
    </message>
    <message>
        <source>Moving files…</source>
        <translation>Dateien werden verschoben…</translation>
    </message>
    <message>
        <source>Post-processing…</source>
        <translation>Nachbearbeitung…</translation>
    </message>
    <message>
        <source>ETA %1</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Inspecting…</source>
        <translation>Wird geprüft…</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Wird heruntergeladen</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>Wird heruntergeladen %1</translation>
    </message>
    <message>
        <source>Done:</source>
        <translation>Fertig:</translation>
    </message>
    <message>
        <source>Done: %1</source>
        <translation>Fertig: %1</translation>
    </message>
    <message>
        <source>Skipped: already in the archive</source>
        <translation>Übersprungen: bereits im Archiv</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Failed: %1 — %2</source>
        <extracomment>%1 is a plain-language hint, %2 the engine&apos;s own error line</extracomment>
        <translation>Fehlgeschlagen: %1 — %2</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Interrupted — Start resumes it</source>
        <translation>Unterbrochen — Start setzt den Download fort</translation>
    </message>
    <message>
        <source>Running in another window</source>
        <translation>Läuft in einem anderen Fenster</translation>
    </message>
    <message>
        <source>Hint: %1</source>
        <translation>Hinweis: %1</translation>
    </message>
    <message>
        <source>Paused by the site</source>
        <translation>Von der Website pausiert</translation>
    </message>
    <message>
        <source>from %1</source>
        <extracomment>After a queued address: the subscription it came from.</extracomment>
        <translation>aus %1</translation>
    </message>
    <message>
        <source>entry %1 of %2</source>
        <extracomment>A playlist&apos;s row: %1 is the entry being downloaded, %2 how many the playlist has.</extracomment>
        <translation>Eintrag %1 von %2</translation>
    </message>
    <message>
        <source>Converting for compatibility</source>
        <translation>Wird für die Kompatibilität umgewandelt</translation>
    </message>
    <message>
        <source>Making the cover square…</source>
        <translation>Das Cover wird quadratisch gemacht…</translation>
    </message>
</context>
<context>
    <name>orvella::DownloadWorker</name>
    <message>
        <source>The recording has no sound to keep.</source>
        <translation>Die Aufnahme enthält keinen Ton, der behalten werden könnte.</translation>
    </message>
    <message>
        <source>The sound of the recording could not be saved: %1</source>
        <translation>Der Ton der Aufnahme konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>The recording could not be finished: %1</source>
        <translation>Die Aufnahme konnte nicht abgeschlossen werden: %1</translation>
    </message>
    <message>
        <source>The recording was stopped before anything was recorded.</source>
        <translation>Die Aufnahme wurde beendet, bevor etwas aufgenommen war.</translation>
    </message>
    <message>
        <source>%1 Downloading... %2% @ %3 MB/s</source>
        <translation>%1 Wird heruntergeladen… %2 % mit %3 MB/s</translation>
    </message>
    <message>
        <source>%1 Waiting: another download is fetching the same item…</source>
        <translation>%1 Wartet: Ein anderer Download lädt dasselbe Element…</translation>
    </message>
    <message>
        <source>%1 Merging/post-processing...</source>
        <translation>%1 Zusammenführen/Nachbearbeitung…</translation>
    </message>
    <message>
        <source>The saved file cannot be moved into the output folder %1: %2</source>
        <translation>Die gespeicherte Datei kann nicht in den Zielordner %1 verschoben werden: %2</translation>
    </message>
    <message>
        <source>The output folder cannot be written: %1 (%2)</source>
        <translation>In den Zielordner kann nicht geschrieben werden: %1 (%2)</translation>
    </message>
    <message>
        <source>%1 Resolving info...</source>
        <translation>%1 Informationen werden abgerufen…</translation>
    </message>
    <message>
        <source>No entry of the playlist was saved.</source>
        <translation>Kein Eintrag der Playlist wurde gespeichert.</translation>
    </message>
    <message>
        <source>Saved %1 of %2 entries. Failed:
%3</source>
        <translation>%1 von %2 Einträgen gespeichert. Fehlgeschlagen:
%3</translation>
    </message>
    <message>
        <source>The file was saved, but then: %1</source>
        <translation>Die Datei wurde gespeichert, danach aber: %1</translation>
    </message>
    <message>
        <source>The download engine saved no file for %1</source>
        <translation>Die Download-Engine hat für %1 keine Datei gespeichert</translation>
    </message>
    <message>
        <source>The download engine returned no information for %1</source>
        <translation>Die Download-Engine hat für %1 keine Informationen geliefert</translation>
    </message>
    <message>
        <source>Already in the download archive: nothing was downloaded.</source>
        <translation>Bereits im Download-Archiv: Es wurde nichts heruntergeladen.</translation>
    </message>
    <message>
        <source>Could not tag %1</source>
        <translation>%1 konnte nicht getaggt werden</translation>
    </message>
    <message>
        <source>no subtitles</source>
        <translation>keine Untertitel</translation>
    </message>
    <message>
        <source>SponsorBlock is not available for this site</source>
        <translation>SponsorBlock ist für diese Website nicht verfügbar</translation>
    </message>
    <message>
        <source>%1 Tagging chapter files...</source>
        <translation>%1 Kapiteldateien werden getaggt…</translation>
    </message>
    <message>
        <source>no chapters</source>
        <translation>keine Kapitel</translation>
    </message>
    <message>
        <source>%1 Levelling loudness…</source>
        <translation>%1 Lautheit wird angeglichen…</translation>
    </message>
    <message>
        <source>only %1 of the %2 bytes the site announced arrived</source>
        <translation>nur %1 der %2 Bytes, die die Website angekündigt hat, kamen an</translation>
    </message>
    <message>
        <source>The site sent far more than the %1 it announced; the download was stopped.</source>
        <translation>Die Website hat weit mehr als die angekündigten %1 gesendet; der Download wurde angehalten.</translation>
    </message>
    <message>
        <source>The download passed the size limit of %1; it was stopped.</source>
        <translation>Der Download hat die Größengrenze von %1 überschritten; er wurde angehalten.</translation>
    </message>
    <message>
        <source>The disk is almost full (%1 free in %2); the download was stopped.</source>
        <translation>Der Datenträger ist fast voll (%1 frei in %2); der Download wurde angehalten.</translation>
    </message>
    <message>
        <source>The saved file is damaged or incomplete: %1 (%2). It was kept as %3</source>
        <translation>Die gespeicherte Datei ist beschädigt oder unvollständig: %1 (%2). Sie wurde als %3 aufbewahrt</translation>
    </message>
    <message>
        <source>The saved file was not checked: ffprobe was not found. Install ffmpeg, which brings it (sudo apt install ffmpeg).</source>
        <translation>Die gespeicherte Datei wurde nicht geprüft: ffprobe wurde nicht gefunden. Installieren Sie ffmpeg, das es mitbringt (sudo apt install ffmpeg).</translation>
    </message>
    <message>
        <source>The download stalled: nothing came for %1. The site may be slow or blocking the download; try again later.</source>
        <translation>Der Download stockt: %1 lang kam nichts. Die Website ist vielleicht langsam oder blockiert den Download; versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>%1 Writing loudness tags…</source>
        <translation>%1 Lautheits-Tags werden geschrieben…</translation>
    </message>
    <message>
        <source>no loudness tags: %1</source>
        <translation>keine Lautheits-Tags: %1</translation>
    </message>
    <message>
        <source>None of the chosen entries (%1) is in the playlist any more. Open the item&apos;s Options… and choose again.</source>
        <translation>Keiner der gewählten Einträge (%1) ist noch in der Wiedergabeliste. Öffnen Sie die Optionen… des Eintrags und wählen Sie erneut.</translation>
    </message>
    <message>
        <source>The site no longer offers the chosen format %1. Open the item&apos;s Options… and choose again, or choose Automatic.
%2</source>
        <translation>Die Seite bietet das gewählte Format %1 nicht mehr an. Öffnen Sie die Optionen… des Eintrags und wählen Sie erneut, oder wählen Sie Automatisch.
%2</translation>
    </message>
    <message numerus="yes">
        <source>Entries %1 are beyond the end of the playlist (%n entries) and were left out.</source>
        <extracomment>%1 the entries asked for, such as &quot;7,9-10&quot;; %n how many entries the playlist has now.</extracomment>
        <translation>
            <numerusform>Die Einträge %1 liegen hinter dem Ende der Wiedergabeliste (%n Eintrag) und wurden ausgelassen.</numerusform>
            <numerusform>Die Einträge %1 liegen hinter dem Ende der Wiedergabeliste (%n Einträge) und wurden ausgelassen.</numerusform>
        </translation>
    </message>
    <message>
        <source>cut at the exact times (re-encoding)</source>
        <translation>an den genauen Zeiten geschnitten (neu kodiert)</translation>
    </message>
    <message>
        <source>Could not replace %1</source>
        <translation>%1 konnte nicht ersetzt werden</translation>
    </message>
    <message>
        <source>%1 Converting for compatibility...</source>
        <translation>%1 Wird für die Kompatibilität umgewandelt...</translation>
    </message>
    <message>
        <source>cover not made square: %1</source>
        <translation>Cover nicht quadratisch gemacht: %1</translation>
    </message>
</context>
<context>
    <name>orvella::DownloaderPage</name>
    <message numerus="yes">
        <source>Cleaned %n file(s), e.g. %1</source>
        <translation>
            <numerusform>%n Datei bereinigt, z. B. %1</numerusform>
            <numerusform>%n Dateien bereinigt, z. B. %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files, %1</source>
        <extracomment>The result of a playlist: %n files, %1 their total size.</extracomment>
        <translation>
            <numerusform>%n Datei, %1</numerusform>
            <numerusform>%n Dateien, %1</numerusform>
        </translation>
    </message>
    <message>
        <source>The options of %1 are unusable (%2); the page&apos;s options are used.</source>
        <translation>Die Optionen von %1 sind unbrauchbar (%2); die Optionen der Seite werden verwendet.</translation>
    </message>
    <message>
        <source>Paused by the site — retrying in %1</source>
        <translation>Von der Website pausiert — neuer Versuch in %1</translation>
    </message>
    <message>
        <source>Post-processing…</source>
        <translation>Nachbearbeitung…</translation>
    </message>
</context>
<context>
    <name>orvella::Engine</name>
    <message>
        <source>Unknown download engine post-processor: %1</source>
        <translation>Unbekannter Nachbearbeiter der Download-Engine: %1</translation>
    </message>
    <message>
        <source>%1 ended with exit status %2</source>
        <translation>%1 wurde mit dem Exit-Status %2 beendet</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Chapters</source>
        <translation>Kapitel</translation>
    </message>
    <message>
        <source>Split by chapters</source>
        <translation>Nach Kapiteln aufteilen</translation>
    </message>
    <message>
        <source>Time range</source>
        <translation>Zeitbereich</translation>
    </message>
    <message>
        <source>Speed limit</source>
        <translation>Geschwindigkeitsbegrenzung</translation>
    </message>
    <message>
        <source>Pause between playlist entries</source>
        <translation>Pause zwischen Playlist-Einträgen</translation>
    </message>
    <message>
        <source>JavaScript runtime</source>
        <translation>JavaScript-Laufzeitumgebung</translation>
    </message>
    <message>
        <source>Browser impersonation</source>
        <translation>Browser-Imitation</translation>
    </message>
    <message>
        <source>The download engine is too old for the option “%1” (%2). Update the engine (About → Update engine), or turn the option off.</source>
        <translation>Die Download-Engine ist für die Option „%1“ (%2) zu alt. Aktualisieren Sie die Engine (Über → Engine aktualisieren) oder schalten Sie die Option aus.</translation>
    </message>
    <message>
        <source>The download engine %1 was not found. Install it with: sudo apt install %1 (or put the %1 program into the bin folder next to this application).</source>
        <translation>Die Download-Engine %1 wurde nicht gefunden. Installieren Sie sie mit: sudo apt install %1 (oder legen Sie das Programm %1 in den Ordner bin neben dieser Anwendung).</translation>
    </message>
    <message>
        <source>Unknown download engine option: %1</source>
        <translation>Unbekannte Option der Download-Engine: %1</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>The download engine&apos;s output is too large (over %1 MiB); it was stopped.</source>
        <translation>Die Ausgabe der Download-Engine ist zu groß (über %1 MiB); sie wurde angehalten.</translation>
    </message>
    <message>
        <source>The download engine gave no readable information for %1</source>
        <translation>Die Download-Engine hat für %1 keine lesbaren Informationen geliefert</translation>
    </message>
    <message>
        <source>The cookie file cannot be read: %1</source>
        <translation>Die Cookie-Datei kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Fragments at once</source>
        <translation>Fragmente gleichzeitig</translation>
    </message>
    <message>
        <source>Retry pause</source>
        <translation>Pause zwischen Versuchen</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>From the start</source>
        <translation>Von Anfang an</translation>
    </message>
    <message>
        <source>Wait for scheduled streams</source>
        <translation>Auf geplante Streams warten</translation>
    </message>
</context>
<context>
    <name>orvella::EngineHealth</name>
    <message>
        <source>per-user bin/</source>
        <translation>bin/ des Benutzers</translation>
    </message>
    <message>
        <source>search path</source>
        <translation>Suchpfad</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message>
        <source>The site wants proof that you are not a bot: tick &quot;Use browser cookies&quot; or choose a cookie file.</source>
        <translation>Die Website verlangt einen Nachweis, dass Sie kein Bot sind: Kreuzen Sie „Browser-Cookies verwenden“ an oder wählen Sie eine Cookie-Datei.</translation>
    </message>
    <message>
        <source>The video is private or needs a login: use browser cookies or a cookie file of an account that can see it.</source>
        <translation>Das Video ist privat oder erfordert eine Anmeldung: Verwenden Sie Browser-Cookies oder eine Cookie-Datei eines Kontos, das es sehen darf.</translation>
    </message>
    <message>
        <source>The site refused the download (403). Updating the engine or using browser cookies usually helps.</source>
        <translation>Die Website hat den Download verweigert (403). Meist hilft es, die Engine zu aktualisieren oder Browser-Cookies zu verwenden.</translation>
    </message>
    <message>
        <source>The site is limiting requests (429). Wait a while before trying again, or use browser cookies.</source>
        <translation>Die Website begrenzt die Anfragen (429). Warten Sie eine Weile, bevor Sie es erneut versuchen, oder verwenden Sie Browser-Cookies.</translation>
    </message>
    <message>
        <source>The chosen format or resolution is not offered for this video: pick &quot;Best (no limit)&quot; or another format.</source>
        <translation>Das gewählte Format oder die Auflösung wird für dieses Video nicht angeboten: Wählen Sie „Beste (ohne Begrenzung)“ oder ein anderes Format.</translation>
    </message>
    <message>
        <source>FFmpeg is missing: install it (sudo apt install ffmpeg) or put ffmpeg into the bin folder next to the application.</source>
        <translation>FFmpeg fehlt: Installieren Sie es (sudo apt install ffmpeg) oder legen Sie ffmpeg in den Ordner bin neben der Anwendung.</translation>
    </message>
    <message>
        <source>The disk is full: free some space or choose another output folder.</source>
        <translation>Der Datenträger ist voll: Geben Sie Speicherplatz frei oder wählen Sie einen anderen Zielordner.</translation>
    </message>
    <message>
        <source>The address was not found (404): check that it is right and still online.</source>
        <translation>Die Adresse wurde nicht gefunden (404): Prüfen Sie, ob sie stimmt und noch erreichbar ist.</translation>
    </message>
    <message>
        <source>This address is not supported by the download engine: check that it opens a video or playlist page.</source>
        <translation>Diese Adresse wird von der Download-Engine nicht unterstützt: Prüfen Sie, ob sie eine Video- oder Playlist-Seite öffnet.</translation>
    </message>
    <message>
        <source>The download engine may be out of date: update it from the About dialog.</source>
        <translation>Die Download-Engine ist möglicherweise veraltet: Aktualisieren Sie sie im Dialog „Über“.</translation>
    </message>
    <message>
        <source>The file name is too long for this disk: turn on &quot;Clean title&quot; or choose a shorter output folder.</source>
        <translation>Der Dateiname ist für diesen Datenträger zu lang: Schalten Sie „Titel bereinigen“ ein oder wählen Sie einen kürzeren Zielordner.</translation>
    </message>
    <message>
        <source>The browser holds its cookie database locked: close the browser and try again, or choose a cookie file instead.</source>
        <translation>Der Browser hält seine Cookie-Datenbank gesperrt: Schließen Sie den Browser und versuchen Sie es erneut, oder wählen Sie stattdessen eine Cookie-Datei.</translation>
    </message>
    <message>
        <source>The browser&apos;s cookies could not be read: sign in with that browser once, or choose a cookie file exported from it.</source>
        <translation>Die Cookies des Browsers konnten nicht gelesen werden: Melden Sie sich einmal mit diesem Browser an oder wählen Sie eine daraus exportierte Cookie-Datei.</translation>
    </message>
    <message>
        <source>The cookie file is not in the Netscape cookies.txt format: export it again with a cookies.txt browser extension.</source>
        <translation>Die Cookie-Datei ist nicht im Netscape-Format cookies.txt: Exportieren Sie sie erneut mit einer cookies.txt-Browsererweiterung.</translation>
    </message>
    <message>
        <source>The output folder cannot be written: choose a folder of your own or check its permissions.</source>
        <translation>In den Zielordner kann nicht geschrieben werden: Wählen Sie einen eigenen Ordner oder prüfen Sie seine Rechte.</translation>
    </message>
    <message>
        <source>The video is age-restricted: use browser cookies or a cookie file of an adult account that is signed in.</source>
        <translation>Das Video ist altersbeschränkt: Verwenden Sie Browser-Cookies oder eine Cookie-Datei eines angemeldeten volljährigen Kontos.</translation>
    </message>
    <message>
        <source>The video is for the channel&apos;s members only: use browser cookies of a member&apos;s account.</source>
        <translation>Das Video ist nur für Mitglieder des Kanals: Verwenden Sie Browser-Cookies eines Mitgliedskontos.</translation>
    </message>
    <message>
        <source>The site asks for a proof-of-origin token: update the engine, and use browser cookies of a signed-in account.</source>
        <translation>Die Website verlangt ein Herkunftsnachweis-Token (PO-Token): Aktualisieren Sie die Engine und verwenden Sie Browser-Cookies eines angemeldeten Kontos.</translation>
    </message>
    <message>
        <source>The engine needs a JavaScript runtime to read this site&apos;s player: install one (for example Node.js) and start again.</source>
        <translation>Die Engine braucht eine JavaScript-Laufzeitumgebung, um den Player dieser Website zu lesen: Installieren Sie eine (zum Beispiel Node.js) und starten Sie erneut.</translation>
    </message>
    <message>
        <source>The download engine may be out of date: the site changed how it signs its videos. Update the engine.</source>
        <translation>Die Download-Engine ist möglicherweise veraltet: Die Website hat geändert, wie sie ihre Videos signiert. Aktualisieren Sie die Engine.</translation>
    </message>
    <message>
        <source>The video is not offered in your country. Nothing here can change that.</source>
        <translation>Das Video wird in Ihrem Land nicht angeboten. Daran lässt sich hier nichts ändern.</translation>
    </message>
    <message>
        <source>The live stream or premiere has not started yet: try again once it runs.</source>
        <translation>Der Livestream oder die Premiere hat noch nicht begonnen: Versuchen Sie es erneut, sobald sie läuft.</translation>
    </message>
    <message>
        <source>The video is copy-protected (DRM): it cannot be downloaded.</source>
        <translation>Das Video ist kopiergeschützt (DRM): Es kann nicht heruntergeladen werden.</translation>
    </message>
    <message>
        <source>The video is no longer there: the site says it was removed or is unavailable.</source>
        <translation>Das Video ist nicht mehr da: Die Website meldet es als entfernt oder nicht verfügbar.</translation>
    </message>
    <message>
        <source>The engine found nothing to download on this page: update the engine, or check the address.</source>
        <translation>Die Engine hat auf dieser Seite nichts zum Herunterladen gefunden: Aktualisieren Sie die Engine oder prüfen Sie die Adresse.</translation>
    </message>
    <message>
        <source>FFmpeg could not finish the file (merging or converting): choose another format or container.</source>
        <translation>FFmpeg konnte die Datei nicht fertigstellen (Zusammenführen oder Umwandeln): Wählen Sie ein anderes Format.</translation>
    </message>
    <message>
        <source>The site&apos;s certificate could not be checked: check the computer&apos;s date and time, or whether a network filter is in the way.</source>
        <translation>Das Zertifikat der Website konnte nicht geprüft werden: Prüfen Sie Datum und Uhrzeit des Computers oder ob ein Netzwerkfilter dazwischensteht.</translation>
    </message>
    <message>
        <source>The proxy could not be reached or refused the connection: check the proxy settings.</source>
        <translation>Der Proxy war nicht erreichbar oder hat die Verbindung abgelehnt: Prüfen Sie die Proxy-Einstellungen.</translation>
    </message>
    <message>
        <source>The site&apos;s name could not be looked up: check the internet connection.</source>
        <translation>Der Name der Website konnte nicht aufgelöst werden: Prüfen Sie die Internetverbindung.</translation>
    </message>
    <message>
        <source>The connection broke off: try again later, or with fewer parallel downloads.</source>
        <translation>Die Verbindung ist abgebrochen: Versuchen Sie es später erneut oder mit weniger parallelen Downloads.</translation>
    </message>
    <message>
        <source>The site took too long to answer: try again later, or with fewer parallel downloads.</source>
        <translation>Die Website hat zu lange nicht geantwortet: Versuchen Sie es später erneut oder mit weniger parallelen Downloads.</translation>
    </message>
    <message>
        <source>The download stopped part-way: try again; it resumes where it stopped.</source>
        <translation>Der Download ist mittendrin abgebrochen: Versuchen Sie es erneut; er setzt dort fort, wo er aufgehört hat.</translation>
    </message>
    <message>
        <source>The site sent an empty file: try again later, or update the engine.</source>
        <translation>Die Website hat eine leere Datei geschickt: Versuchen Sie es später erneut oder aktualisieren Sie die Engine.</translation>
    </message>
    <message>
        <source>The site wants a login (401): use browser cookies or a cookie file of an account that can see it.</source>
        <translation>Die Website verlangt eine Anmeldung (401): Verwenden Sie Browser-Cookies oder eine Cookie-Datei eines Kontos, das den Inhalt sehen darf.</translation>
    </message>
    <message>
        <source>The address is gone for good (410): the site has taken it down.</source>
        <translation>Die Adresse gibt es nicht mehr (410): Die Website hat sie entfernt.</translation>
    </message>
    <message>
        <source>The site&apos;s server has trouble (5xx): it is not your fault; try again later.</source>
        <translation>Der Server der Website hat Probleme (5xx): Das liegt nicht an Ihnen; versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Update engine</source>
        <translation>Engine aktualisieren</translation>
    </message>
    <message>
        <source>Use browser cookies</source>
        <translation>Browser-Cookies verwenden</translation>
    </message>
    <message>
        <source>Choose cookie file…</source>
        <translation>Cookie-Datei wählen…</translation>
    </message>
    <message>
        <source>How to install a JavaScript runtime</source>
        <translation>So installieren Sie eine JavaScript-Laufzeitumgebung</translation>
    </message>
    <message numerus="yes">
        <source>Retry in %n minutes</source>
        <translation>
            <numerusform>In %n Minute erneut versuchen</numerusform>
            <numerusform>In %n Minuten erneut versuchen</numerusform>
        </translation>
    </message>
    <message>
        <source>Lower parallel downloads</source>
        <translation>Weniger parallele Downloads</translation>
    </message>
    <message>
        <source>Open the folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Choose another format</source>
        <translation>Anderes Format wählen</translation>
    </message>
    <message>
        <source>Download engine from %1</source>
        <extracomment>%1 is a month and year, such as &quot;March 2023&quot;.</extracomment>
        <translation>Download-Engine vom %1</translation>
    </message>
    <message>
        <source>Download engine %1</source>
        <translation>Download-Engine %1</translation>
    </message>
    <message>
        <source>update for today&apos;s sites</source>
        <translation>für die Websites von heute aktualisieren</translation>
    </message>
    <message>
        <source>The download archive (the list of earlier downloads) cannot be written: check the settings folder&apos;s permissions, or untick &quot;Skip duplicates&quot;.</source>
        <translation>Das Download-Archiv (die Liste früherer Downloads) kann nicht geschrieben werden: Prüfen Sie die Rechte des Einstellungsordners oder nehmen Sie den Haken bei „Duplikate überspringen“ heraus.</translation>
    </message>
    <message>
        <source>The stream has no sound, so there is nothing to save as audio: untick &quot;Audio only&quot; to save the video.</source>
        <translation>Der Stream hat keinen Ton, als Audio lässt sich also nichts speichern: Entfernen Sie das Häkchen bei „Nur Audio“, um das Video zu speichern.</translation>
    </message>
    <message>
        <source>The site sent the download on to an address that is not on the web (such as a file on this computer), and it was refused for safety: nothing was downloaded.</source>
        <translation>Die Seite hat den Download an eine Adresse außerhalb des Webs weitergeleitet (etwa eine Datei auf diesem Computer); das wurde aus Sicherheitsgründen abgelehnt: Es wurde nichts heruntergeladen.</translation>
    </message>
    <message>
        <source>aria2c, which fetches direct files, stopped without saying why: try again, or untick &quot;Use aria2c for direct files&quot;.</source>
        <translation>aria2c, das direkte Dateien lädt, hat ohne Angabe eines Grundes aufgehört: Versuchen Sie es erneut oder entfernen Sie das Häkchen bei „aria2c für direkte Dateien verwenden“.</translation>
    </message>
    <message>
        <source>The server no longer finds the file: check that the address still works.</source>
        <translation>Der Server findet die Datei nicht mehr: Prüfen Sie, ob die Adresse noch funktioniert.</translation>
    </message>
    <message>
        <source>The download became too slow and was given up: try again later.</source>
        <translation>Der Download wurde zu langsam und abgebrochen: Versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>aria2c was stopped before the file was complete: start the item again; it resumes where it stopped.</source>
        <translation>aria2c wurde beendet, bevor die Datei vollständig war: Starten Sie den Eintrag erneut; er setzt dort fort, wo er aufgehört hat.</translation>
    </message>
    <message>
        <source>The download cannot go on from where it stopped: start the item again, or untick &quot;Use aria2c for direct files&quot;.</source>
        <translation>Der Download kann nicht dort fortgesetzt werden, wo er aufgehört hat: Starten Sie den Eintrag erneut oder entfernen Sie das Häkchen bei „aria2c für direkte Dateien verwenden“.</translation>
    </message>
    <message>
        <source>The same file is being downloaded already: wait until that download ends.</source>
        <translation>Dieselbe Datei wird bereits heruntergeladen: Warten Sie, bis dieser Download endet.</translation>
    </message>
    <message>
        <source>A file of that name is in the way: remove it or choose another output folder.</source>
        <translation>Eine Datei dieses Namens ist im Weg: Entfernen Sie sie oder wählen Sie einen anderen Zielordner.</translation>
    </message>
    <message>
        <source>The file could not be written: check that the output folder can be written and has room.</source>
        <translation>Die Datei konnte nicht geschrieben werden: Prüfen Sie, ob der Zielordner beschreibbar ist und genug Platz hat.</translation>
    </message>
    <message>
        <source>The server answered in a way aria2c cannot use: untick &quot;Use aria2c for direct files&quot; and try again.</source>
        <translation>Der Server hat so geantwortet, dass aria2c damit nichts anfangen kann: Entfernen Sie das Häkchen bei „aria2c für direkte Dateien verwenden“ und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The address sends the download on too many times: check it in a browser.</source>
        <translation>Die Adresse leitet den Download zu oft weiter: Prüfen Sie sie in einem Browser.</translation>
    </message>
    <message>
        <source>aria2c did not accept the options it was given: remove aria2c options from &quot;Engine options&quot;, or untick &quot;Use aria2c for direct files&quot;.</source>
        <translation>aria2c hat die übergebenen Optionen nicht angenommen: Entfernen Sie aria2c-Optionen aus „Engine-Optionen“ oder entfernen Sie das Häkchen bei „aria2c für direkte Dateien verwenden“.</translation>
    </message>
</context>
<context>
    <name>orvella::EngineUpdateWorker</name>
    <message>
        <source>Updating %1...</source>
        <translation>%1 wird aktualisiert…</translation>
    </message>
    <message>
        <source>The engine update was stopped.</source>
        <translation>Die Aktualisierung der Engine wurde angehalten.</translation>
    </message>
    <message>
        <source>The engine could not update itself.</source>
        <translation>Die Engine konnte sich nicht selbst aktualisieren.</translation>
    </message>
    <message>
        <source>The engine is only downloaded over HTTPS: %1</source>
        <translation>Die Engine wird nur über HTTPS heruntergeladen: %1</translation>
    </message>
    <message>
        <source>Downloading the checksums of %1...</source>
        <translation>Prüfsummen von %1 werden heruntergeladen…</translation>
    </message>
    <message>
        <source>Could not download %1: %2</source>
        <translation>%1 konnte nicht heruntergeladen werden: %2</translation>
    </message>
    <message>
        <source>The release lists no checksum for %1; nothing was installed.</source>
        <translation>Die Veröffentlichung nennt keine Prüfsumme für %1; es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>Downloading %1...</source>
        <translation>%1 wird heruntergeladen…</translation>
    </message>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The downloaded %1 does not match its published checksum and was deleted. Nothing was installed.</source>
        <translation>Die heruntergeladene Datei %1 stimmt nicht mit ihrer veröffentlichten Prüfsumme überein und wurde gelöscht. Es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>Cannot install %1: %2</source>
        <translation>%1 kann nicht installiert werden: %2</translation>
    </message>
    <message>
        <source>Installed %1 into %2</source>
        <translation>%1 wurde in %2 installiert</translation>
    </message>
</context>
<context>
    <name>orvella::ExtraArgs</name>
    <message>
        <source>“%1” (%2)</source>
        <extracomment>%1 is what was typed, %2 the engine option it stands for.</extracomment>
        <translation>„%1“ (%2)</translation>
    </message>
    <message>
        <source>The engine option %1 would keep a password in the settings as plain text. Use a cookie file or browser cookies instead.</source>
        <extracomment>%1 names the option.</extracomment>
        <translation>Die Engine-Option %1 würde ein Passwort im Klartext in den Einstellungen ablegen. Verwenden Sie stattdessen eine Cookie-Datei oder Browser-Cookies.</translation>
    </message>
    <message>
        <source>The engine option %1 is not allowed here: it reads or writes files outside the download. The page&apos;s own options choose the folder, the names and the cookies.</source>
        <translation>Die Engine-Option %1 ist hier nicht erlaubt: Sie liest oder schreibt Dateien außerhalb des Downloads. Ordner, Namen und Cookies wählen die Optionen der Seite selbst.</translation>
    </message>
    <message>
        <source>The engine option %1 is not allowed here: it runs a program or loads code.</source>
        <translation>Die Engine-Option %1 ist hier nicht erlaubt: Sie führt ein Programm aus oder lädt Code.</translation>
    </message>
    <message>
        <source>“%1” is not an engine option. Options begin with - or --; give a value with its option, such as --option=value. Addresses go into the queue.</source>
        <translation>„%1“ ist keine Engine-Option. Optionen beginnen mit - oder --; geben Sie einen Wert mit seiner Option an, etwa --option=wert. Adressen gehören in die Warteschlange.</translation>
    </message>
    <message>
        <source>A quote is not closed in the engine options.</source>
        <translation>In den Engine-Optionen ist ein Anführungszeichen nicht geschlossen.</translation>
    </message>
    <message>
        <source>The external downloader “%1” is not allowed here: only aria2c and ffmpeg can be used.</source>
        <translation>Der externe Downloader „%1“ ist hier nicht erlaubt: Nur aria2c und ffmpeg können verwendet werden.</translation>
    </message>
    <message>
        <source>The engine option %1 is not allowed here: it changes what the engine reports to this program, which reads the saved files and the progress from it.</source>
        <translation>Die Engine-Option %1 ist hier nicht erlaubt: Sie ändert, was die Engine diesem Programm meldet, das die gespeicherten Dateien und den Fortschritt daraus liest.</translation>
    </message>
    <message>
        <source>The engine option “%1” is not one known to be harmless, so it is not used. Options that choose formats, networks, retries, subtitles, metadata or post-processing can be given; the page&apos;s own options choose the folder, the names and the cookies.</source>
        <translation>Die Engine-Option „%1“ ist nicht als harmlos bekannt und wird darum nicht verwendet. Optionen für Formate, Netzwerk, Wiederholungen, Untertitel, Metadaten oder Nachbearbeitung können angegeben werden; Ordner, Namen und Cookies wählen die Optionen der Seite.</translation>
    </message>
    <message>
        <source>“%1” is short for %2: write the engine option in full.</source>
        <extracomment>%1 is what was typed, %2 the engine option it begins.</extracomment>
        <translation>„%1“ ist die Kurzform von %2: Schreiben Sie die Engine-Option aus.</translation>
    </message>
    <message>
        <source>The engine option %1 “%2” is not allowed here: it changes the saved file&apos;s path or name fields. The page&apos;s name template chooses the names.</source>
        <extracomment>%1 names the option, %2 its value.</extracomment>
        <translation>Die Engine-Option %1 „%2“ ist hier nicht erlaubt: Sie ändert den Pfad oder die Namensfelder der gespeicherten Datei. Die Namen wählt die Namensvorlage der Seite.</translation>
    </message>
    <message>
        <source>The engine option %1 “%2” is not allowed here: it names a file or folder, which the engine would read.</source>
        <translation>Die Engine-Option %1 „%2“ ist hier nicht erlaubt: Sie nennt eine Datei oder einen Ordner, den die Engine lesen würde.</translation>
    </message>
</context>
<context>
    <name>orvella::FeedListWorker</name>
    <message>
        <source>The download engine returned no information for %1</source>
        <translation>Die Download-Engine hat keine Informationen zu %1 geliefert</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 Minute</translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation>%1 Minuten</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 Sekunde</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 Sekunden</translation>
    </message>
    <message>
        <source>The listing was stopped after %1: the site answers too slowly. Try again later.</source>
        <translation>Die Auflistung wurde nach %1 beendet: Die Seite antwortet zu langsam. Versuchen Sie es später erneut.</translation>
    </message>
</context>
<context>
    <name>orvella::FfmpegUtils</name>
    <message>
        <source>%1 not found. Install it with: sudo apt install ffmpeg</source>
        <translation>%1 wurde nicht gefunden. Installieren Sie es mit: sudo apt install ffmpeg</translation>
    </message>
    <message>
        <source>%1 not found.</source>
        <translation>%1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>it is missing</source>
        <translation>sie fehlt</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>sie ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>sie ist leer</translation>
    </message>
    <message>
        <source>it was not written by this download</source>
        <translation>sie wurde nicht von diesem Download geschrieben</translation>
    </message>
    <message>
        <source>ffprobe cannot read it</source>
        <translation>ffprobe kann sie nicht lesen</translation>
    </message>
    <message>
        <source>no video stream</source>
        <translation>kein Videostream</translation>
    </message>
    <message>
        <source>no audio stream</source>
        <translation>kein Audiostream</translation>
    </message>
    <message>
        <source>its length cannot be read</source>
        <translation>ihre Länge kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>it lasts %1 s of %2 s</source>
        <translation>sie dauert %1 s von %2 s</translation>
    </message>
    <message>
        <source>Cannot create a temporary file: %1</source>
        <translation>Eine temporäre Datei kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>Command &apos;%1&apos; timed out after %2 seconds</source>
        <translation>Befehl „%1“ nach %2 Sekunden wegen Zeitüberschreitung abgebrochen</translation>
    </message>
    <message>
        <source>Invalid loudness measurement: %1</source>
        <translation>Ungültige Lautheitsmessung: %1</translation>
    </message>
    <message>
        <source>Cannot write into %1: %2</source>
        <translation>In %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot rename %1 to %2: %3</source>
        <translation>%1 kann nicht in %2 umbenannt werden: %3</translation>
    </message>
    <message>
        <source>ffmpeg command has no output path</source>
        <translation>Dem ffmpeg-Befehl fehlt der Ausgabepfad</translation>
    </message>
    <message>
        <source>its last seconds cannot be decoded</source>
        <translation>ihre letzten Sekunden lassen sich nicht dekodieren</translation>
    </message>
    <message>
        <source>its last seconds cannot be decoded: %1</source>
        <translation>ihre letzten Sekunden lassen sich nicht dekodieren: %1</translation>
    </message>
</context>
<context>
    <name>orvella::FileSizeWorker</name>
    <message>
        <source>The download engine returned no information for %1</source>
        <translation>Die Download-Engine hat für %1 keine Informationen geliefert</translation>
    </message>
    <message>
        <source>audio only</source>
        <translation>nur Audio</translation>
    </message>
    <message>
        <source>up to %1p</source>
        <translation>bis %1p</translation>
    </message>
    <message>
        <source>best available</source>
        <translation>beste verfügbare</translation>
    </message>
</context>
<context>
    <name>orvella::FolderWatcher</name>
    <message>
        <source>Choose the folder to watch.</source>
        <translation>Wählen Sie den zu überwachenden Ordner.</translation>
    </message>
    <message>
        <source>The watched folder does not exist: %1</source>
        <translation>Der überwachte Ordner existiert nicht: %1</translation>
    </message>
    <message>
        <source>The output folder may not be the watched folder or inside it: the converted files would be converted again. Choose another output folder.</source>
        <translation>Der Zielordner darf weder der überwachte Ordner sein noch in ihm liegen: Die umgewandelten Dateien würden erneut umgewandelt. Wählen Sie einen anderen Zielordner.</translation>
    </message>
</context>
<context>
    <name>orvella::GainTagger</name>
    <message>
        <source>Loudness tags cannot be written into %1 files</source>
        <translation>In %1-Dateien lassen sich keine Lautheits-Tags schreiben</translation>
    </message>
    <message>
        <source>The tags of %1 could not be read</source>
        <translation>Die Tags von %1 konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>The loudness tags could not be written into %1</source>
        <translation>Die Lautheits-Tags konnten nicht in %1 geschrieben werden</translation>
    </message>
    <message>
        <source>The loudness of %1 could not be measured</source>
        <translation>Die Lautheit von %1 konnte nicht gemessen werden</translation>
    </message>
</context>
<context>
    <name>orvella::HistoryStore</name>
    <message>
        <source>The history file was too large to read (%1); it was kept as %2.</source>
        <translation>Die Verlaufsdatei war zu groß zum Lesen (%1); sie wurde als %2 aufbewahrt.</translation>
    </message>
    <message>
        <source>The history file is too large to read (%1); it is kept aside before new records are saved.</source>
        <translation>Die Verlaufsdatei ist zu groß zum Lesen (%1); sie wird beiseitegelegt, bevor neue Einträge gespeichert werden.</translation>
    </message>
    <message>
        <source>The history file could not be opened; it is left as it is.</source>
        <translation>Die Verlaufsdatei konnte nicht geöffnet werden; sie bleibt unverändert.</translation>
    </message>
    <message>
        <source>The history file could not be read; it is kept aside before new records are saved.</source>
        <translation>Die Verlaufsdatei konnte nicht gelesen werden; sie wird beiseitegelegt, bevor neue Einträge gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>orvella::Http</name>
    <message>
        <source>Refused a redirect to an invalid address: %1</source>
        <translation>Weiterleitung an eine ungültige Adresse abgelehnt: %1</translation>
    </message>
    <message>
        <source>Refused a redirect from HTTPS to another scheme: %1</source>
        <translation>Weiterleitung von HTTPS an ein anderes Schema abgelehnt: %1</translation>
    </message>
    <message>
        <source>Refused a redirect to another scheme: %1</source>
        <translation>Weiterleitung an ein anderes Schema abgelehnt: %1</translation>
    </message>
    <message>
        <source>Refused a redirect of a local address to another address: %1</source>
        <translation>Weiterleitung einer lokalen Adresse an eine andere Adresse abgelehnt: %1</translation>
    </message>
    <message>
        <source>Only HTTPS addresses are fetched: %1</source>
        <translation>Es werden nur HTTPS-Adressen abgerufen: %1</translation>
    </message>
    <message>
        <source>The answer is too large (over %1 MiB).</source>
        <translation>Die Antwort ist zu groß (über %1 MiB).</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>Zeitüberschreitung</translation>
    </message>
</context>
<context>
    <name>orvella::ItemInfo</name>
    <message>
        <source>video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>audio</source>
        <extracomment>The first part of an audio-only format in the item&apos;s format list.</extracomment>
        <translation>Audio</translation>
    </message>
    <message>
        <source>%1 kbit/s</source>
        <translation>%1 kbit/s</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n entries</source>
        <translation>
            <numerusform>%1 von %n Eintrag</numerusform>
            <numerusform>%1 von %n Einträgen</numerusform>
        </translation>
    </message>
    <message>
        <source>own name</source>
        <extracomment>The queue row&apos;s note that the item has a file-name template of its own.</extracomment>
        <translation>eigener Name</translation>
    </message>
</context>
<context>
    <name>orvella::ItemInfoWorker</name>
    <message>
        <source>The download engine returned no information for %1</source>
        <translation>Die Download-Engine lieferte keine Informationen für %1</translation>
    </message>
</context>
<context>
    <name>orvella::LoudnessMeter</name>
    <message>
        <source>The audio of %1 could not be decoded</source>
        <translation>Der Ton von %1 konnte nicht dekodiert werden</translation>
    </message>
    <message>
        <source>The loudness meter cannot measure %1 channels at %2 Hz</source>
        <translation>Der Lautheitsmesser kann %1 Kanäle bei %2 Hz nicht messen</translation>
    </message>
    <message>
        <source>The loudness meter ran out of memory</source>
        <translation>Dem Lautheitsmesser ging der Speicher aus</translation>
    </message>
</context>
<context>
    <name>orvella::NameTemplate</name>
    <message>
        <source>A “%” in the file-name template must start a field such as %(title)s; write %% for the sign itself.</source>
        <translation>Ein „%“ in der Dateinamen-Vorlage muss ein Feld wie %(title)s beginnen; schreiben Sie %% für das Zeichen selbst.</translation>
    </message>
    <message>
        <source>The file-name template has an unknown field “%1”. Known fields: %2.</source>
        <translation>Die Dateinamen-Vorlage hat ein unbekanntes Feld „%1“. Bekannte Felder: %2.</translation>
    </message>
    <message>
        <source>The file-name template is an absolute path; it must stay inside the output folder.</source>
        <translation>Die Dateinamen-Vorlage ist ein absoluter Pfad; sie muss im Zielordner bleiben.</translation>
    </message>
    <message>
        <source>The file-name template ends with a folder; it must end with a name.</source>
        <translation>Die Dateinamen-Vorlage endet mit einem Ordner; sie muss mit einem Namen enden.</translation>
    </message>
    <message>
        <source>The file-name template has a “..” folder, which would leave the output folder.</source>
        <translation>Die Dateinamen-Vorlage hat einen Ordner „..“, der den Zielordner verlassen würde.</translation>
    </message>
    <message>
        <source>The file-name template starts a folder with “~”; it must stay inside the output folder.</source>
        <translation>Die Dateinamen-Vorlage beginnt einen Ordner mit „~“; sie muss im Zielordner bleiben.</translation>
    </message>
</context>
<context>
    <name>orvella::PageText</name>
    <message>
        <source>Live</source>
        <extracomment>the mark of a record of a recorded live stream</extracomment>
        <translation>Live</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Length: %1</source>
        <translation>Länge: %1</translation>
    </message>
    <message>
        <source>Format: %1</source>
        <translation>Format: %1</translation>
    </message>
    <message>
        <source>Est. size: &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>Geschätzte Größe: &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Audio-only mode. Resolution: %1</source>
        <translation>Nur-Audio-Modus. Auflösung: %1</translation>
    </message>
    <message>
        <source>Video mode. Resolution: %1</source>
        <translation>Videomodus. Auflösung: %1</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>gerade eben</translation>
    </message>
    <message>
        <source>%1m ago</source>
        <translation>vor %1 Min.</translation>
    </message>
    <message>
        <source>%1h ago</source>
        <translation>vor %1 Std.</translation>
    </message>
    <message>
        <source>%1d ago</source>
        <translation>vor %1 Tg.</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>no longer there</source>
        <translation>nicht mehr vorhanden</translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation>… und %1 weitere</translation>
    </message>
    <message>
        <source>1 entry</source>
        <translation>1 Eintrag</translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation>%1 Einträge</translation>
    </message>
    <message>
        <source>completed</source>
        <translation>abgeschlossen</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>übersprungen</translation>
    </message>
    <message>
        <source>(%1 items)</source>
        <translation>(%1 Einträge)</translation>
    </message>
    <message>
        <source>(%1 items, %2 total)</source>
        <translation>(%1 Einträge, insgesamt %2)</translation>
    </message>
    <message>
        <source>Resolutions: %1</source>
        <translation>Auflösungen: %1</translation>
    </message>
</context>
<context>
    <name>orvella::PlaylistInspectWorker</name>
    <message>
        <source>Inspecting playlist %1/%2...</source>
        <translation>Playlist %1/%2 wird geprüft…</translation>
    </message>
</context>
<context>
    <name>orvella::Preflight</name>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>No cookie file is chosen.</source>
        <translation>Es ist keine Cookie-Datei gewählt.</translation>
    </message>
    <message>
        <source>The cookie file does not exist: %1</source>
        <translation>Die Cookie-Datei existiert nicht: %1</translation>
    </message>
    <message>
        <source>The cookie file is a folder, not a file: %1</source>
        <translation>Die Cookie-Datei ist ein Ordner, keine Datei: %1</translation>
    </message>
    <message>
        <source>The cookie file is not a regular file (a pipe or a device?): %1</source>
        <translation>Die Cookie-Datei ist keine reguläre Datei (eine Pipe oder ein Gerät?): %1</translation>
    </message>
    <message>
        <source>The cookie file cannot be read: %1 (%2)</source>
        <translation>Die Cookie-Datei kann nicht gelesen werden: %1 (%2)</translation>
    </message>
    <message>
        <source>The cookie file is empty: %1</source>
        <translation>Die Cookie-Datei ist leer: %1</translation>
    </message>
    <message>
        <source>The cookie file is not in the Netscape cookie format (it should begin with &quot;# Netscape HTTP Cookie File&quot;): %1</source>
        <translation>Die Cookie-Datei ist nicht im Netscape-Cookie-Format (sie sollte mit „# Netscape HTTP Cookie File“ beginnen): %1</translation>
    </message>
    <message>
        <source>The settings folder %1 cannot be used: a file of that name is in its place. Move or rename that file.</source>
        <translation>Der Einstellungsordner %1 kann nicht verwendet werden: An seiner Stelle liegt eine gleichnamige Datei. Verschieben oder benennen Sie diese Datei um.</translation>
    </message>
    <message>
        <source>The settings folder %1 cannot be created: %2 is a file, not a folder. Move or rename that file.</source>
        <translation>Der Einstellungsordner %1 kann nicht angelegt werden: %2 ist eine Datei, kein Ordner. Verschieben oder benennen Sie diese Datei um.</translation>
    </message>
    <message>
        <source>The settings folder %1 cannot be created (no permission to write in its parent folder).</source>
        <translation>Der Einstellungsordner %1 kann nicht angelegt werden (keine Schreibberechtigung im übergeordneten Ordner).</translation>
    </message>
    <message>
        <source>The settings folder %1 cannot be written (it is read-only): the history and the download archive cannot be saved.</source>
        <translation>In den Einstellungsordner %1 kann nicht geschrieben werden (er ist schreibgeschützt): Verlauf und Download-Archiv können nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>%1 is a folder where a file is expected.</source>
        <translation>%1 ist ein Ordner, wo eine Datei erwartet wird.</translation>
    </message>
    <message>
        <source>%1 cannot be written (it is read-only).</source>
        <translation>%1 kann nicht geschrieben werden (schreibgeschützt).</translation>
    </message>
</context>
<context>
    <name>orvella::Presets</name>
    <message>
        <source>Music: MP3 320, levelled</source>
        <translation>Musik: MP3 320, angeglichen</translation>
    </message>
    <message>
        <source>Podcast: Opus 64</source>
        <translation>Podcast: Opus 64</translation>
    </message>
    <message>
        <source>Video: 1080p MP4</source>
        <translation>Video: 1080p MP4</translation>
    </message>
    <message>
        <source>MP3 320, levelled</source>
        <translation>MP3 320, angeglichen</translation>
    </message>
    <message>
        <source>Smaller file, MP4</source>
        <translation>Kleinere Datei, MP4</translation>
    </message>
    <message>
        <source>Keep quality, MKV</source>
        <translation>Qualität behalten, MKV</translation>
    </message>
    <message>
        <source>not a speed such as 500K or 2M</source>
        <translation>keine Geschwindigkeit wie 500K oder 2M</translation>
    </message>
    <message>
        <source>between %1 and %2</source>
        <translation>zwischen %1 und %2</translation>
    </message>
    <message>
        <source>one of %1</source>
        <translation>einer von %1</translation>
    </message>
    <message>
        <source>The file is not a presets file (%1).</source>
        <translation>Die Datei ist keine Datei mit Voreinstellungen (%1).</translation>
    </message>
    <message>
        <source>The file is not a presets file of version %1.</source>
        <translation>Die Datei ist keine Datei mit Voreinstellungen der Version %1.</translation>
    </message>
    <message>
        <source>The file has presets for “%1”, which is not a page.</source>
        <extracomment>%1 is a name found in the file.</extracomment>
        <translation>Die Datei enthält Voreinstellungen für „%1“, das keine Seite ist.</translation>
    </message>
    <message>
        <source>The presets of “%1” are not a list.</source>
        <translation>Die Voreinstellungen von „%1“ sind keine Liste.</translation>
    </message>
    <message>
        <source>A preset of “%1” has no name or no options.</source>
        <translation>Eine Voreinstellung von „%1“ hat keinen Namen oder keine Optionen.</translation>
    </message>
    <message>
        <source>The preset “%1” cannot be used: %2</source>
        <extracomment>%1 is the preset&apos;s name, %2 what is wrong with it.</extracomment>
        <translation>Die Voreinstellung „%1“ ist nicht verwendbar: %2</translation>
    </message>
    <message>
        <source>the option “%1” is not known.</source>
        <extracomment>%1 is the option&apos;s name as found.</extracomment>
        <translation>die Option „%1“ ist unbekannt.</translation>
    </message>
    <message>
        <source>the value “%2” of “%1” is not usable</source>
        <extracomment>%1 is the option&apos;s name, %2 the value found.</extracomment>
        <translation>der Wert „%2“ von „%1“ ist nicht verwendbar</translation>
    </message>
    <message>
        <source>The presets file %1 could not be read; the built-in presets are shown.</source>
        <translation>Die Datei mit Voreinstellungen %1 konnte nicht gelesen werden; die eingebauten werden gezeigt.</translation>
    </message>
    <message>
        <source>The presets file was damaged and was kept as %1. %2</source>
        <translation>Die Datei mit Voreinstellungen war beschädigt und wurde als %1 aufbewahrt. %2</translation>
    </message>
    <message>
        <source>The presets file %1 is damaged. %2</source>
        <translation>Die Datei mit Voreinstellungen %1 ist beschädigt. %2</translation>
    </message>
    <message>
        <source>The presets file %1 could not be written.</source>
        <translation>Die Datei mit Voreinstellungen %1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>There are no presets for “%1”.</source>
        <translation>Für „%1“ gibt es keine Voreinstellungen.</translation>
    </message>
    <message>
        <source>A preset needs a name.</source>
        <translation>Eine Voreinstellung braucht einen Namen.</translation>
    </message>
    <message>
        <source>“%1” is a built-in preset; choose another name.</source>
        <translation>„%1“ ist eine eingebaute Voreinstellung; wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>The preset cannot be saved: %1</source>
        <translation>Die Voreinstellung kann nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>“%1” is a built-in preset and cannot be deleted.</source>
        <translation>„%1“ ist eine eingebaute Voreinstellung und kann nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>There is no preset “%1”.</source>
        <translation>Es gibt keine Voreinstellung „%1“.</translation>
    </message>
    <message>
        <source>There is no preset to export.</source>
        <translation>Es gibt keine Voreinstellung zum Exportieren.</translation>
    </message>
    <message>
        <source>The file %1 could not be written.</source>
        <translation>Die Datei %1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The file %1 could not be read.</source>
        <translation>Die Datei %1 konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The file %1 is too large for a presets file.</source>
        <translation>Die Datei %1 ist für eine Datei mit Voreinstellungen zu groß.</translation>
    </message>
    <message>
        <source>The file holds no presets for this page.</source>
        <translation>Die Datei enthält keine Voreinstellungen für diese Seite.</translation>
    </message>
    <message>
        <source>The preset “%1” has the name of a built-in preset.</source>
        <translation>Die Voreinstellung „%1“ trägt den Namen einer eingebauten Voreinstellung.</translation>
    </message>
    <message>
        <source>The presets file %1 cannot be read, so nothing is saved over it. Move it away to save presets again.</source>
        <translation>Die Datei mit Voreinstellungen %1 ist nicht lesbar, daher wird nichts darüber gespeichert. Verschieben Sie sie, um wieder Voreinstellungen zu speichern.</translation>
    </message>
    <message>
        <source>The presets file %1 is busy in another window; try again.</source>
        <translation>Die Datei mit Voreinstellungen %1 wird gerade in einem anderen Fenster bearbeitet; versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>orvella::Process</name>
    <message>
        <source>The program&apos;s output is too large (over %1 MiB); it was stopped.</source>
        <translation>Die Ausgabe des Programms ist zu groß (über %1 MiB); es wurde angehalten.</translation>
    </message>
    <message>
        <source>Command &apos;%1&apos; timed out after %2 seconds</source>
        <translation>Befehl „%1“ nach %2 Sekunden wegen Zeitüberschreitung abgebrochen</translation>
    </message>
</context>
<context>
    <name>orvella::Proxy</name>
    <message>
        <source>“%1” is not a proxy address. Give one such as http://host:8080 or socks5://user:password@host:1080 (http, https, socks5 or socks5h), or leave the field empty.</source>
        <translation>„%1“ ist keine Proxy-Adresse. Geben Sie eine wie http://host:8080 oder socks5://benutzer:passwort@host:1080 an (http, https, socks5 oder socks5h), oder lassen Sie das Feld leer.</translation>
    </message>
</context>
<context>
    <name>orvella::Service</name>
    <message>
        <source>There is no systemd user manager here (systemctl --user does not answer), so the service cannot be set up; nothing was changed.</source>
        <translation>Hier gibt es keinen systemd-Benutzerdienst-Manager (systemctl --user antwortet nicht), darum kann der Dienst nicht eingerichtet werden; nichts wurde geändert.</translation>
    </message>
    <message>
        <source>The service could not be written to %1.</source>
        <translation>Der Dienst konnte nicht nach %1 geschrieben werden.</translation>
    </message>
    <message>
        <source>The user manager did not enable the service: %1</source>
        <translation>Der Benutzerdienst-Manager hat den Dienst nicht aktiviert: %1</translation>
    </message>
    <message>
        <source>The home server runs now and starts with the user&apos;s session (%1). Its token: orvella-media-toolkit --serve --show-token</source>
        <translation>Der Heimserver läuft jetzt und startet mit der Sitzung des Benutzers (%1). Sein Token: orvella-media-toolkit --serve --show-token</translation>
    </message>
    <message>
        <source>No service was set up; nothing to remove.</source>
        <translation>Es war kein Dienst eingerichtet; nichts zu entfernen.</translation>
    </message>
    <message>
        <source>The service file %1 could not be removed.</source>
        <translation>Die Dienstdatei %1 konnte nicht entfernt werden.</translation>
    </message>
    <message>
        <source>The home server was stopped and removed.</source>
        <translation>Der Heimserver wurde beendet und entfernt.</translation>
    </message>
</context>
<context>
    <name>orvella::SingleInstance</name>
    <message>
        <source>No private folder for the single-instance socket; this window runs on its own.</source>
        <translation>Kein privater Ordner für den Socket der Einzelinstanz; dieses Fenster läuft für sich allein.</translation>
    </message>
    <message>
        <source>The single-instance socket %1 belongs to another user; this window runs on its own.</source>
        <translation>Der Socket der Einzelinstanz %1 gehört einem anderen Benutzer; dieses Fenster läuft für sich allein.</translation>
    </message>
</context>
<context>
    <name>orvella::Subscriptions</name>
    <message>
        <source>The subscriptions file %1 was written by a newer version of this program; it is left as it is and changes are not saved.</source>
        <translation>Die Abonnement-Datei %1 wurde von einer neueren Version dieses Programms geschrieben; sie bleibt unverändert, und Änderungen werden nicht gespeichert.</translation>
    </message>
    <message>
        <source>The subscriptions file could not be read in full; it was kept as %1.</source>
        <translation>Die Abonnement-Datei konnte nicht vollständig gelesen werden; sie wurde als %1 aufbewahrt.</translation>
    </message>
    <message>
        <source>The subscriptions file %1 could not be read.</source>
        <translation>Die Abonnement-Datei %1 konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The subscriptions could not be saved to %1.</source>
        <translation>Die Abonnements konnten nicht in %1 gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>orvella::UserTimer</name>
    <message>
        <source>systemctl was not found</source>
        <translation>systemctl wurde nicht gefunden</translation>
    </message>
    <message>
        <source>There is no systemd user manager here (systemctl --user does not answer), so no timer can be set up; nothing was changed.</source>
        <translation>Hier läuft kein systemd-Benutzerdienst (systemctl --user antwortet nicht), daher kann kein Timer eingerichtet werden; nichts wurde geändert.</translation>
    </message>
    <message>
        <source>It said: %1</source>
        <translation>Meldung: %1</translation>
    </message>
    <message>
        <source>The hours between checks must be %1 to %2.</source>
        <translation>Die Stunden zwischen den Prüfungen müssen %1 bis %2 sein.</translation>
    </message>
    <message>
        <source>The timer could not be written to %1.</source>
        <translation>Der Timer konnte nicht nach %1 geschrieben werden.</translation>
    </message>
    <message>
        <source>The user manager did not enable the timer: %1</source>
        <translation>Der Benutzerdienst hat den Timer nicht aktiviert: %1</translation>
    </message>
    <message numerus="yes">
        <source>The subscriptions are checked every %n hour(s), also while the program is closed (%1).</source>
        <translation>
            <numerusform>Die Abonnements werden jede Stunde geprüft, auch wenn das Programm geschlossen ist (%1).</numerusform>
            <numerusform>Die Abonnements werden alle %n Stunden geprüft, auch wenn das Programm geschlossen ist (%1).</numerusform>
        </translation>
    </message>
    <message>
        <source>No timer was set up; nothing to remove.</source>
        <translation>Es war kein Timer eingerichtet; nichts zu entfernen.</translation>
    </message>
    <message>
        <source>The timer files in %1 could not be removed.</source>
        <translation>Die Timer-Dateien in %1 konnten nicht entfernt werden.</translation>
    </message>
    <message>
        <source>The timer was removed; the subscriptions are checked only while the program runs.</source>
        <translation>Der Timer wurde entfernt; die Abonnements werden nur geprüft, solange das Programm läuft.</translation>
    </message>
</context>
<context>
    <name>orvella::VideoCodecs</name>
    <message>
        <source>H.264</source>
        <translation>H.264</translation>
    </message>
    <message>
        <source>H.265</source>
        <translation>H.265</translation>
    </message>
    <message>
        <source>AV1</source>
        <translation>AV1</translation>
    </message>
    <message>
        <source>VP9</source>
        <translation>VP9</translation>
    </message>
    <message>
        <source>WebM holds only VP9 and AV1 video; choose MP4 or MKV for this codec</source>
        <translation>WebM nimmt nur VP9- und AV1-Video auf; wählen Sie für diesen Codec MP4 oder MKV</translation>
    </message>
</context>
<context>
    <name>orvella::VideoConvertWorker</name>
    <message>
        <source>Unknown quality preset: %1</source>
        <translation>Unbekannte Qualitätsstufe: %1</translation>
    </message>
    <message>
        <source>%1 Converting %2...</source>
        <translation>%1 %2 wird umgewandelt…</translation>
    </message>
    <message>
        <source>%1 Audio stream incompatible, retrying with AAC/Opus...</source>
        <translation>%1 Audiostream nicht kompatibel, neuer Versuch mit AAC/Opus…</translation>
    </message>
    <message>
        <source>Unknown video encoder: %1</source>
        <translation>Unbekannter Video-Encoder: %1</translation>
    </message>
    <message>
        <source>decoded in software</source>
        <translation>in Software dekodiert</translation>
    </message>
    <message>
        <source>%1 The device cannot decode this file, decoding in software...</source>
        <translation>%1 Das Gerät kann diese Datei nicht dekodieren, sie wird in Software dekodiert…</translation>
    </message>
</context>
</TS>
