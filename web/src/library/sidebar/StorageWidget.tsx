import { useEffect } from "react";
import { HardDrive } from "lucide-react";
import { useDictionary } from "../../i18n";
import {
  formatStorageBytes,
  storageFillRatio,
  useStorageStatsStore,
} from "../../libraryData/storageStats";
import styles from "./StorageWidget.module.css";

export function StorageWidget() {
  const t = useDictionary();
  const stats = useStorageStatsStore((s) => s.stats);
  const hasFetchedOnce = useStorageStatsStore((s) => s.hasFetchedOnce);

  useEffect(() => {
    void useStorageStatsStore.getState().refresh();
  }, []);

  if (!hasFetchedOnce || stats === null) return null;
  const used = formatStorageBytes(stats.usedBytes);
  const ratio = storageFillRatio(stats);
  return (
    <div className={styles.widget} data-testid="storage-widget">
      <div className={styles.label}>
        <HardDrive size={12} strokeWidth={2} aria-hidden />
        <span>{t.myFolders.localVideoStorageLabel}</span>
      </div>
      <div className={styles.summary}>
        {stats.freeBytes !== null
          ? t.myFolders.storageUsedFreeSummary(used, formatStorageBytes(stats.freeBytes))
          : t.myFolders.storageUsedOnlySummary(used)}
      </div>
      {ratio !== null && (
        <div className={styles.bar}>
          <div className={styles.fill} style={{ width: `${ratio * 100}%` }} />
        </div>
      )}
    </div>
  );
}
