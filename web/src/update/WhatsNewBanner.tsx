import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useDictionary } from "../i18n";
import { IconButton } from "../ui/Button";
import { useAppVersion } from "../base/useAppVersion";
import { usePendingUpdateConfirmationStore } from "./appUpdateStore";
import { useUpdateDialogStore } from "./updateDialogStore";
import { formatVersionLabel } from "./versionLabel";
import styles from "./update.module.css";

export function WhatsNewBanner() {
  const t = useDictionary();
  const version = useAppVersion();
  const [label, setLabel] = useState<string | null>(null);
  const closed = useUpdateDialogStore((s) => s.bannerClosed);
  const show = useUpdateDialogStore((s) => s.show);
  const closeBanner = useUpdateDialogStore((s) => s.closeBanner);

  useEffect(() => {
    if (!version) return;
    // Consumed whatever follows: a restart into another version shows nothing.
    const pending = usePendingUpdateConfirmationStore.getState().consume();
    if (pending === version) setLabel(formatVersionLabel(version));
  }, [version]);

  if (!label || closed) return null;
  return createPortal(
    <div className={styles.banner} role="status">
      <span>{t.update.updatedToVersion(label)}</span>
      <button type="button" className={styles.link} onClick={() => show("banner")}>
        {t.update.seeWhatsNew}
      </button>
      <IconButton size="sm" aria-label={t.common.close} onClick={closeBanner}>
        <X size={14} />
      </IconButton>
    </div>,
    document.body,
  );
}
