import { CornerDownRight, Folder, Pin } from "lucide-react";
import { useDictionary } from "../../i18n";
import { flattenFolderTree } from "../../libraryData/folderTree";
import type { FolderRecord, PinFolderRecord } from "../../libraryData/libraryTypes";
import common from "../common/common.module.css";

const BASE_PADDING_PX = 10;
const INDENT_PX = 16;

export function FolderPickerList({
  folders,
  onSelect,
  isDisabled,
}: {
  folders: FolderRecord[];
  onSelect: (folderId: string) => void;
  isDisabled?: (folderId: string) => boolean;
}) {
  const t = useDictionary();
  const rows = flattenFolderTree(folders);
  if (rows.length === 0) return <div className={common.empty}>{t.library.noFoldersYet}</div>;
  return (
    <div className={common.menuScroll}>
      {rows.map(({ folder, depth }) => (
        <button
          key={folder.id}
          type="button"
          role="menuitem"
          className={common.menuItem}
          style={{ paddingLeft: BASE_PADDING_PX + INDENT_PX * depth }}
          disabled={isDisabled?.(folder.id) ?? false}
          onClick={() => onSelect(folder.id)}
        >
          {depth > 0 ? <CornerDownRight size={12} aria-hidden /> : <Folder size={13} aria-hidden />}
          <span>{folder.name}</span>
        </button>
      ))}
    </div>
  );
}

export function PinFolderPickerList({
  pinFolders,
  onSelect,
  isDisabled,
}: {
  pinFolders: PinFolderRecord[];
  onSelect: (pinFolderId: string) => void;
  isDisabled?: (pinFolderId: string) => boolean;
}) {
  const t = useDictionary();
  if (pinFolders.length === 0) {
    return <div className={common.empty}>{t.library.noPinFoldersYet}</div>;
  }
  return (
    <div className={common.menuScroll}>
      {pinFolders.map((pin) => (
        <button
          key={pin.id}
          type="button"
          role="menuitem"
          className={common.menuItem}
          disabled={isDisabled?.(pin.id) ?? false}
          onClick={() => onSelect(pin.id)}
        >
          <Pin size={13} aria-hidden />
          <span>{pin.name}</span>
        </button>
      ))}
    </div>
  );
}
