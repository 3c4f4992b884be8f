import { Fragment, useState } from "react";
import { ChevronLeft, FolderPlus } from "lucide-react";
import { useDictionary } from "../../i18n";
import { ClipRow } from "../clips/ClipRow";
import { noSelectionStore } from "../../libraryData/clipListStores";
import { InlineNameField } from "../common/InlineNameField";
import { folderAncestors } from "../../libraryData/folderTree";
import { useLibraryStore } from "../../libraryData/libraryStore";
import { useShareDialogStore } from "../../share/shareTaskStore";
import { StorageWidget } from "./StorageWidget";
import { FolderRow } from "./FolderRow";
import panel from "./panels.module.css";
import styles from "./MyFoldersPanel.module.css";

export function MyFoldersPanel() {
  const t = useDictionary();
  const [creating, setCreating] = useState(false);
  const folders = useLibraryStore((s) => s.folders);
  const clips = useLibraryStore((s) => s.clips);
  const currentFolderId = useLibraryStore((s) => s.currentFolderId);
  const navigateToFolder = useLibraryStore((s) => s.navigateToFolder);
  const openShareDialog = useShareDialogStore((s) => s.open);
  const navigateUp = useLibraryStore((s) => s.navigateUp);
  const createFolder = useLibraryStore((s) => s.createFolder);

  const path = folderAncestors(folders, currentFolderId);
  const children = folders
    .filter((f) => f.parentId === currentFolderId)
    .sort((a, b) => a.sortOrder - b.sortOrder);
  const folderClips =
    currentFolderId === null
      ? []
      : clips.filter((c) => c.locationType === "myFolder" && c.locationId === currentFolderId);

  return (
    <section className={panel.panel} aria-label={t.common.myFolders} data-testid="my-folders">
      <header className={panel.header}>
        <h2 className={panel.heading}>{t.common.myFolders}</h2>
      </header>
      {currentFolderId !== null && (
        <nav className={styles.breadcrumb}>
          <button
            type="button"
            className={styles.back}
            aria-label={t.common.back}
            onClick={navigateUp}
          >
            <ChevronLeft size={14} aria-hidden />
          </button>
          <button type="button" className={styles.crumb} onClick={() => navigateToFolder(null)}>
            {t.myFolders.allFolders}
          </button>
          {path.map((folder, index) => (
            <Fragment key={folder.id}>
              <span className={styles.separator}>/</span>
              {index === path.length - 1 ? (
                <span className={styles.current}>{folder.name}</span>
              ) : (
                <button
                  type="button"
                  className={styles.crumb}
                  onClick={() => navigateToFolder(folder.id)}
                >
                  {folder.name}
                </button>
              )}
            </Fragment>
          ))}
        </nav>
      )}
      <div className={styles.newFolder}>
        {creating ? (
          <InlineNameField
            icon={<FolderPlus size={14} aria-hidden />}
            ariaLabel={t.myFolders.newFolderNameAria}
            placeholder={t.myFolders.folderNamePlaceholder}
            onCommit={(name) => createFolder(name, currentFolderId)}
            onDone={() => setCreating(false)}
          />
        ) : (
          <button
            type="button"
            className={styles.newFolderButton}
            onClick={() => setCreating(true)}
          >
            <FolderPlus size={14} aria-hidden />
            {t.myFolders.newFolder}
          </button>
        )}
      </div>
      <div className={panel.list}>
        {children.map((folder) => (
          <FolderRow
            key={folder.id}
            folder={folder}
            onOpen={() => navigateToFolder(folder.id)}
            onShareFolder={(folderId) => openShareDialog({ preselectedFolderId: folderId })}
          />
        ))}
        {folderClips.map((clip) => (
          <ClipRow key={clip.id} clip={clip} selectionStore={noSelectionStore} />
        ))}
        {children.length === 0 && folderClips.length === 0 && (
          <div className={panel.empty}>
            {currentFolderId === null
              ? t.myFolders.noFoldersYetPeriod
              : t.myFolders.thisFolderIsEmpty}
          </div>
        )}
      </div>
      <StorageWidget />
    </section>
  );
}
