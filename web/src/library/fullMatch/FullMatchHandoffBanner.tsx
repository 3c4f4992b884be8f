import { useEffect } from "react";
import { Info, X } from "lucide-react";
import { useDictionary } from "../../i18n";
import { IconButton } from "../../ui/Button";
import { useFullMatchStore } from "./fullMatchStore";
import styles from "./FullMatchBrowser.module.css";

export const HANDOFF_SHOWN_MS = 6000;

export function FullMatchHandoffBanner() {
  const t = useDictionary();
  const match = useFullMatchStore((s) => s.pendingHandoffMatch);
  const dismiss = useFullMatchStore((s) => s.dismissHandoff);

  useEffect(() => {
    if (!match) return;
    const timer = setTimeout(dismiss, HANDOFF_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [match, dismiss]);

  if (!match) return null;
  return (
    <div role="status" className={styles.banner}>
      <Info size={16} className={styles.bannerIcon} aria-hidden />
      <p className={styles.bannerText}>
        <strong>{t.fullMatch.mockHandoffPrefix}</strong>{" "}
        {t.fullMatch.mockHandoffBody(match.opponent, match.dateLabel)}{" "}
        {t.fullMatch.mockHandoffSuffix}
      </p>
      <IconButton size="sm" aria-label={t.common.dismiss} onClick={dismiss}>
        <X size={14} />
      </IconButton>
    </div>
  );
}
