import { useDictionary } from "../../i18n";
import { useFullMatchStore } from "./fullMatchStore";
import styles from "./FullMatchBrowser.module.css";

export function FullMatchButton() {
  const t = useDictionary();
  const open = useFullMatchStore((s) => s.open);
  return (
    <button type="button" className={styles.topBarButton} onClick={open}>
      {t.fullMatch.title}
    </button>
  );
}
