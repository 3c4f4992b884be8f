import type { PointerEventHandler, ReactNode } from "react";
import { useDictionary } from "../../i18n";
import { joinClassNames } from "../../ui/joinClassNames";
import { InlineNameField } from "../common/InlineNameField";
import styles from "./QuickFoldersBar.module.css";

export function PinFolderPill({
  label,
  active = false,
  onClick,
  variant = "default",
  dropId,
  isWorkspaceDropTarget = false,
  dropTarget = false,
  onRename,
  renameValue,
  isPickedUp = false,
  reorderId,
  onPointerDown,
  onPointerMove,
  onPointerUp,
  renaming = false,
  onRenameStart,
  onRenameEnd,
  icon,
}: {
  label: string;
  active?: boolean;
  onClick?: () => void;
  variant?: "default" | "action" | "workspace";
  dropId?: string;
  isWorkspaceDropTarget?: boolean;
  dropTarget?: boolean;
  onRename?: (name: string) => void;
  renameValue?: string;
  isPickedUp?: boolean;
  reorderId?: string;
  onPointerDown?: PointerEventHandler<HTMLButtonElement>;
  onPointerMove?: PointerEventHandler<HTMLButtonElement>;
  onPointerUp?: PointerEventHandler<HTMLButtonElement>;
  renaming?: boolean;
  onRenameStart?: () => void;
  onRenameEnd?: () => void;
  icon?: ReactNode;
}) {
  const t = useDictionary();
  if (renaming && onRename) {
    return (
      <InlineNameField
        className={styles.pillField}
        initialValue={renameValue ?? label}
        ariaLabel={t.pinFolders.pinFolderNameAria}
        onCommit={onRename}
        onDone={() => onRenameEnd?.()}
      />
    );
  }
  return (
    <button
      type="button"
      className={joinClassNames(
        styles.pill,
        variant === "action" && styles.pillAction,
        active && styles.pillActive,
        dropTarget && styles.pillDropTarget,
        isPickedUp && styles.pillPickedUp,
      )}
      aria-pressed={variant === "action" ? undefined : active}
      data-clip-drop-pinfolder={dropId}
      data-clip-drop-workspace={isWorkspaceDropTarget ? "" : undefined}
      data-pin-folder-reorder-id={reorderId}
      onClick={onClick}
      onDoubleClick={onRename ? () => onRenameStart?.() : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    >
      {icon}
      <span className={styles.pillLabel}>{label}</span>
    </button>
  );
}
