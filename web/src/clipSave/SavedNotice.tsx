import { createPortal } from "react-dom";
import { CircleCheck } from "lucide-react";
import { useDictionary } from "../i18n";
import styles from "./SaveClipButton.module.css";
import { useSavedNoticeStore } from "./savedNotice";

export function SavedNotice() {
  const t = useDictionary().workspace;
  const visible = useSavedNoticeStore((s) => s.visible);
  if (!visible) return null;
  return createPortal(
    <div role="status" className={styles.savedNotice}>
      <CircleCheck size={14} aria-hidden />
      {t.savedToLibrary}
    </div>,
    document.body,
  );
}
