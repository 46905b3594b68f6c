<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>DialogAccessibility</name>
    <message>
        <source>Parent Folder</source>
        <translation>Übergeordneter Ordner</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
</context>
<context>
    <name>DisplayText</name>
    <message>
        <source>Zero KB</source>
        <translation>Null KB</translation>
    </message>
    <message>
        <source>%1 byte</source>
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>GB</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>TB</translation>
    </message>
    <message>
        <source>PB</source>
        <translation>PB</translation>
    </message>
    <message>
        <source>EB</source>
        <translation>EB</translation>
    </message>
</context>
<context>
    <name>DownloadPopoverContent</name>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>No downloads</source>
        <translation>Keine Downloads</translation>
    </message>
</context>
<context>
    <name>DownloadPopoverView</name>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
</context>
<context>
    <name>EmptyStateView</name>
    <message>
        <source>No files here</source>
        <translation>Hier sind keine Dateien</translation>
    </message>
</context>
<context>
    <name>FieldDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>FileContextMenu</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Unshare</source>
        <translation>Freigabe aufheben</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Freigeben</translation>
    </message>
    <message>
        <source>Copy Share Link</source>
        <translation>Freigabelink kopieren</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>FileGridViewContent</name>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
</context>
<context>
    <name>FileListRow</name>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
</context>
<context>
    <name>FileListView</name>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>New Name</source>
        <translation>Neuer Name</translation>
    </message>
    <message>
        <source>Download from Link</source>
        <translation>Von Link herunterladen</translation>
    </message>
    <message>
        <source>Share link</source>
        <translation>Freigabelink</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Upload File</source>
        <translation>Datei hochladen</translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>„%1“ löschen?</translation>
    </message>
    <message>
        <source>The folder “%1” and everything in it will be deleted from the drive. This cannot be undone.</source>
        <translation>Der Ordner „%1“ und alles darin wird aus der Ablage gelöscht. Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>“%1” will be deleted from the drive. This cannot be undone.</source>
        <translation>„%1“ wird aus der Ablage gelöscht. Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n items?</source>
        <translation>
            <numerusform>%n Objekt löschen?</numerusform>
            <numerusform>%n Objekte löschen?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n items will be deleted from the drive, with everything in the folders among them. This cannot be undone.</source>
        <translation>
            <numerusform>%n Objekt wird aus der Ablage gelöscht, ein Ordner mit allem darin. Das lässt sich nicht rückgängig machen.</numerusform>
            <numerusform>%n Objekte werden aus der Ablage gelöscht, Ordner mit allem darin. Das lässt sich nicht rückgängig machen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Upload Folder</source>
        <translation>Ordner hochladen</translation>
    </message>
</context>
<context>
    <name>FileListViewContent</name>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
</context>
<context>
    <name>FolderTreeView</name>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
</context>
<context>
    <name>Formatter</name>
    <message>
        <source>%1 of %2 used</source>
        <translation>%1 von %2 belegt</translation>
    </message>
</context>
<context>
    <name>LoadingOverlay</name>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
</context>
<context>
    <name>LoginView</name>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Signs in to %1</source>
        <translation>Meldet bei %1 an</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Transfers are still running. Stop them and quit?</source>
        <translation>Es laufen noch Übertragungen. Abbrechen und beenden?</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>Abbrechen und beenden</translation>
    </message>
</context>
<context>
    <name>MainView</name>
    <message>
        <source>Hide Sidebar</source>
        <translation>Seitenleiste ausblenden</translation>
    </message>
    <message>
        <source>Show Sidebar</source>
        <translation>Seitenleiste einblenden</translation>
    </message>
</context>
<context>
    <name>MenuBarView</name>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>Speicher</translation>
    </message>
    <message>
        <source>Drop files to upload</source>
        <translation>Dateien zum Hochladen hier ablegen</translation>
    </message>
    <message>
        <source>Not logged in</source>
        <translation>Nicht angemeldet</translation>
    </message>
    <message>
        <source>Open Quorvel</source>
        <translation>Quorvel öffnen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Transfers are still running. Stop them and quit?</source>
        <translation>Es laufen noch Übertragungen. Abbrechen und beenden?</translation>
    </message>
    <message>
        <source>Keep Running</source>
        <translation>Weiterlaufen lassen</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>Abbrechen und beenden</translation>
    </message>
</context>
<context>
    <name>MessageStrip</name>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Sign In Again</source>
        <translation>Erneut anmelden</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>PaneToolbar</name>
    <message>
        <source>Download from Share Link</source>
        <translation>Von Freigabelink herunterladen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Upload File</source>
        <translation>Datei hochladen</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Upload Folder…</source>
        <translation>Ordner hochladen …</translation>
    </message>
</context>
<context>
    <name>PathBar</name>
    <message>
        <source>My Drive</source>
        <translation>Meine Ablage</translation>
    </message>
    <message>
        <source>Icon Size</source>
        <translation>Symbolgröße</translation>
    </message>
</context>
<context>
    <name>ProxyLoginDialog</name>
    <message>
        <source>Proxy Sign-In</source>
        <translation>Proxy-Anmeldung</translation>
    </message>
    <message>
        <source>The proxy %1 asks for a user name and password.</source>
        <translation>Der Proxy %1 verlangt einen Benutzernamen und ein Passwort.</translation>
    </message>
    <message>
        <source>The proxy asks for a user name and password.</source>
        <translation>Der Proxy verlangt einen Benutzernamen und ein Passwort.</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Proxy user name</source>
        <translation>Proxy-Benutzername</translation>
    </message>
    <message>
        <source>Proxy password</source>
        <translation>Proxy-Passwort</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Anmelden</translation>
    </message>
</context>
<context>
    <name>QuestionDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>SaveFileDialog</name>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sichern</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Replace “%1”?</source>
        <translation>„%1“ ersetzen?</translation>
    </message>
    <message>
        <source>“%1” already exists. Do you want to replace it?</source>
        <translation>„%1“ gibt es schon. Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Download To</source>
        <translation>Herunterladen nach</translation>
    </message>
</context>
<context>
    <name>SearchField</name>
    <message>
        <source>Search Files</source>
        <translation>Dateien suchen</translation>
    </message>
</context>
<context>
    <name>ServiceError</name>
    <message>
        <source>The proxy asks for a user name and password, and refused the ones given, if any.</source>
        <translation>Der Proxy verlangt einen Benutzernamen und ein Passwort und hat die angegebenen, falls vorhanden, abgelehnt.</translation>
    </message>
    <message>
        <source>The service address is not a valid URL.</source>
        <translation>Die Adresse des Dienstes ist keine gültige URL.</translation>
    </message>
    <message>
        <source>The service address must be https, or http to this machine.</source>
        <translation>Die Adresse des Dienstes muss https sein, oder http zu diesem Rechner.</translation>
    </message>
    <message>
        <source>The service&apos;s reply is larger than the %1 MB allowed.</source>
        <translation>Die Antwort des Dienstes ist größer als die erlaubten %1 MB.</translation>
    </message>
    <message>
        <source>The service refused the download (HTTP %1).</source>
        <translation>Der Dienst hat den Download abgelehnt (HTTP %1).</translation>
    </message>
    <message>
        <source>The service sent the file with the content coding &quot;%1&quot; it was not asked for.</source>
        <translation>Der Dienst hat die Datei mit der nicht verlangten Inhaltskodierung „%1“ gesendet.</translation>
    </message>
    <message>
        <source>The connection closed after %1 of %2 bytes.</source>
        <translation>Die Verbindung wurde nach %1 von %2 Byte geschlossen.</translation>
    </message>
    <message>
        <source>The download address is not a valid URL.</source>
        <translation>Die Download-Adresse ist keine gültige URL.</translation>
    </message>
    <message>
        <source>It is a folder.</source>
        <translation>Es ist ein Ordner.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be written: %2</source>
        <translation>Die Datei „%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The file “%1” could not be read: %2</source>
        <translation>Die Datei „%1“ konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file “%1” could not be read: it is not a regular file.</source>
        <translation>Die Datei „%1“ konnte nicht gelesen werden: Sie ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>The file “%1” became shorter while it was sent.</source>
        <translation>Die Datei „%1“ ist beim Senden kürzer geworden.</translation>
    </message>
    <message>
        <source>The file “%1” changed while it was sent.</source>
        <translation>Die Datei „%1“ hat sich beim Senden geändert.</translation>
    </message>
    <message>
        <source>The reply could not be decoded: %1</source>
        <translation>Die Antwort konnte nicht dekodiert werden: %1</translation>
    </message>
    <message>
        <source>The file ended before all of it was sent.</source>
        <translation>Die Datei endete, bevor alles gesendet war.</translation>
    </message>
    <message>
        <source>The service&apos;s reply headers are larger than %1 KB.</source>
        <translation>Die Kopfzeilen der Antwort des Dienstes sind größer als %1 KB.</translation>
    </message>
    <message>
        <source>The service redirected the upload to another address.</source>
        <translation>Der Dienst hat den Upload an eine andere Adresse umgeleitet.</translation>
    </message>
    <message>
        <source>The proxy asks for a user name and password.</source>
        <translation>Der Proxy verlangt einen Benutzernamen und ein Passwort.</translation>
    </message>
    <message>
        <source>The proxy refused the user name and password.</source>
        <translation>Der Proxy hat den Benutzernamen und das Passwort abgelehnt.</translation>
    </message>
    <message>
        <source>The proxy refused the connection (%1).</source>
        <translation>Der Proxy hat die Verbindung abgelehnt (%1).</translation>
    </message>
    <message>
        <source>The upload stalled: nothing moved for %1 seconds.</source>
        <translation>Der Upload stockt: %1 Sekunden lang ging nichts voran.</translation>
    </message>
    <message>
        <source>Uploads need the curl library, which cannot be loaded: %1</source>
        <translation>Uploads brauchen die curl-Bibliothek, die sich nicht laden lässt: %1</translation>
    </message>
</context>
<context>
    <name>SharedTag</name>
    <message>
        <source>Shared</source>
        <translation>Freigegeben</translation>
    </message>
</context>
<context>
    <name>Sidebar</name>
    <message>
        <source>My Drive</source>
        <translation>Meine Ablage</translation>
    </message>
    <message>
        <source>Shared</source>
        <translation>Freigegeben</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
</context>
<context>
    <name>SortMenuButton</name>
    <message>
        <source>Sort</source>
        <translation>Sortieren</translation>
    </message>
    <message>
        <source>Sort By</source>
        <translation>Sortieren nach</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Ascending</source>
        <translation>Aufsteigend</translation>
    </message>
    <message>
        <source>Descending</source>
        <translation>Absteigend</translation>
    </message>
</context>
<context>
    <name>StorageBlock</name>
    <message>
        <source>Storage</source>
        <translation>Speicher</translation>
    </message>
</context>
<context>
    <name>ToolbarIconButton</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>TransferPanel</name>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
</context>
<context>
    <name>TransferRows</name>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Übersprungen</translation>
    </message>
    <message>
        <source>Uploading…</source>
        <translation>Wird hochgeladen …</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
</context>
<context>
    <name>TransferTaskRow</name>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TransferText</name>
    <message>
        <source>%1 s left</source>
        <translation>noch %1 s</translation>
    </message>
    <message>
        <source>%1 min left</source>
        <translation>noch %1 min</translation>
    </message>
    <message>
        <source>%1 h %2 min left</source>
        <translation>noch %1 h %2 min</translation>
    </message>
    <message>
        <source>of</source>
        <translation>von</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
</context>
<context>
    <name>UploadConflictDialog</name>
    <message>
        <source>My Drive</source>
        <translation>Meine Ablage</translation>
    </message>
    <message>
        <source>“%1” already exists in “%2”.</source>
        <translation>„%1“ gibt es in „%2“ schon.</translation>
    </message>
    <message numerus="yes">
        <source>%n items of this upload have names that are already taken. Replace the drive&apos;s item, keep both, or skip this one?</source>
        <translation>
            <numerusform>%n Objekt dieses Uploads hat einen Namen, der schon vergeben ist. Das Objekt der Ablage ersetzen, beide behalten oder dieses überspringen?</numerusform>
            <numerusform>%n Objekte dieses Uploads haben Namen, die schon vergeben sind. Das Objekt der Ablage ersetzen, beide behalten oder dieses überspringen?</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace the drive&apos;s item, keep both, or skip this one?</source>
        <translation>Das Objekt der Ablage ersetzen, beide behalten oder dieses überspringen?</translation>
    </message>
    <message>
        <source>Apply to all</source>
        <translation>Für alle übernehmen</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Keep Both</source>
        <translation>Beide behalten</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
</context>
<context>
    <name>UploadPopoverContent</name>
    <message>
        <source>Uploads</source>
        <translation>Uploads</translation>
    </message>
    <message>
        <source>No uploads</source>
        <translation>Keine Uploads</translation>
    </message>
</context>
<context>
    <name>UploadPopoverView</name>
    <message>
        <source>Uploads</source>
        <translation>Uploads</translation>
    </message>
</context>
<context>
    <name>ViewModeSwitch</name>
    <message>
        <source>View</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>View as List</source>
        <translation>Als Liste</translation>
    </message>
    <message>
        <source>View as Icons</source>
        <translation>Als Symbole</translation>
    </message>
</context>
<context>
    <name>WindowControls</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>quorvel::ContentView</name>
    <message>
        <source>The service refused to list “%1”</source>
        <translation>Der Dienst hat die Auflistung von „%1“ abgelehnt</translation>
    </message>
    <message>
        <source>“%1” could not be listed</source>
        <translation>„%1“ konnte nicht aufgelistet werden</translation>
    </message>
    <message>
        <source>The folder tree could not be loaded</source>
        <translation>Der Ordnerbaum konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>The service refused the folder tree</source>
        <translation>Der Dienst hat den Ordnerbaum verweigert</translation>
    </message>
    <message>
        <source>Could not %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The service did not %1</source>
        <translation>Vom Dienst abgelehnt: %1</translation>
    </message>
    <message>
        <source>My Drive</source>
        <translation>Meine Ablage</translation>
    </message>
    <message>
        <source>delete “%1”</source>
        <translation>„%1“ löschen</translation>
    </message>
    <message>
        <source>create the folder “%1”</source>
        <translation>den Ordner „%1“ anlegen</translation>
    </message>
    <message>
        <source>rename “%1” to “%2”</source>
        <translation>„%1“ in „%2“ umbenennen</translation>
    </message>
    <message>
        <source>share “%1”</source>
        <translation>„%1“ freigeben</translation>
    </message>
    <message>
        <source>stop sharing “%1”</source>
        <translation>die Freigabe von „%1“ aufheben</translation>
    </message>
</context>
<context>
    <name>quorvel::LoginController</name>
    <message>
        <source>Login failed</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>No token found</source>
        <translation>Kein Token gefunden</translation>
    </message>
</context>
<context>
    <name>quorvel::UploadConflictResolver</name>
    <message>
        <source>The folder could not be checked for an entry of the same name: </source>
        <translation>Der Ordner konnte nicht auf einen Eintrag gleichen Namens geprüft werden: </translation>
    </message>
    <message>
        <source>Its folder cannot be made: a file of that name is in the way.</source>
        <translation>Sein Ordner kann nicht angelegt werden: Eine Datei dieses Namens steht im Weg.</translation>
    </message>
    <message>
        <source>The folder was not checked for an entry of the same name.</source>
        <translation>Der Ordner wurde nicht auf einen Eintrag gleichen Namens geprüft.</translation>
    </message>
    <message>
        <source>A file of this name is already there; a folder cannot replace it.</source>
        <translation>Hier liegt schon eine Datei dieses Namens; ein Ordner kann sie nicht ersetzen.</translation>
    </message>
    <message>
        <source>A folder of this name is already there; a file cannot replace it.</source>
        <translation>Hier liegt schon ein Ordner dieses Namens; eine Datei kann ihn nicht ersetzen.</translation>
    </message>
</context>
<context>
    <name>quorvel::UploadPlanner</name>
    <message>
        <source>The service did not list the folder.</source>
        <translation>Der Dienst hat den Ordner nicht aufgelistet.</translation>
    </message>
</context>
<context>
    <name>quorvel::filepane::EntryText</name>
    <message>
        <source>%1, folder</source>
        <translation>%1, Ordner</translation>
    </message>
    <message>
        <source>%1, %2, modified %3</source>
        <translation>%1, %2, geändert am %3</translation>
    </message>
</context>
<context>
    <name>quorvel::tray::MenuBarState</name>
    <message>
        <source>Storage: %1</source>
        <translation>Speicher: %1</translation>
    </message>
    <message>
        <source>Not logged in</source>
        <translation>Nicht angemeldet</translation>
    </message>
</context>
<context>
    <name>quorvel::tray::StatusBarManager</name>
    <message>
        <source>Open Quorvel</source>
        <translation>Quorvel öffnen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
</TS>
