import { Maximize2, Minimize2, Users } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useDictionary } from "../../i18n";
import { Modal } from "../../ui/Modal";
import { IconButton } from "../../ui/Button";
import { shareApi } from "../shareApi";
import { ShareDetail } from "./ShareDetail";
import { SharesList } from "./SharesList";
import type { ShareListItem } from "./shareAnalytics";
import { useTeamDashboardStore } from "./teamDashboardStore";
import styles from "./TeamDashboard.module.css";

/** The user's shares beside the selected one's activity. */
export function ShareAnalyticsPanel() {
  const [shares, setShares] = useState<ShareListItem[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(
    () => useTeamDashboardStore.getState().preselectedShareId,
  );
  const firstLoad = useRef(true);

  const load = useCallback(async () => {
    try {
      const listed = await shareApi.listShares();
      const list = (Array.isArray(listed) ? listed : []) as ShareListItem[];
      setShares(list);
      setFailed(false);
      setSelectedId((current) => {
        const keep = firstLoad.current ? current !== null : list.some((s) => s.id === current);
        firstLoad.current = false;
        return keep ? current : (list[0]?.id ?? null);
      });
    } catch (error) {
      console.error("[Analytics] failed to load shares:", error);
      setFailed(true);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const selected = shares?.find((s) => s.id === selectedId);
  return (
    <div className={styles.panelBody}>
      <SharesList
        shares={shares}
        failed={failed}
        selectedId={selectedId}
        onSelect={setSelectedId}
        onReload={() => void load()}
        onRenamed={(id, title) =>
          setShares((list) => list?.map((s) => (s.id === id ? { ...s, title } : s)) ?? null)
        }
      />
      <ShareDetail
        key={selectedId ?? "none"}
        shareId={selectedId}
        titleOverride={selected?.title}
        onDeleted={() => void load()}
      />
    </div>
  );
}

export function TeamDashboardModal() {
  const t = useDictionary();
  const { isOpen, expanded, close, toggleExpanded } = useTeamDashboardStore();
  if (!isOpen) return null;
  return (
    <Modal
      title={t.myFolders.analyticsMenuItem}
      closeLabel={t.common.close}
      onClose={close}
      panelClassName={expanded ? styles.expanded : styles.dashboard}
      actions={
        <IconButton
          size="sm"
          aria-label={expanded ? t.teamDashboard.restore : t.teamDashboard.expand}
          onClick={toggleExpanded}
        >
          {expanded ? <Minimize2 size={16} /> : <Maximize2 size={16} />}
        </IconButton>
      }
    >
      <ShareAnalyticsPanel />
    </Modal>
  );
}

export function TeamDashboardButton() {
  const t = useDictionary();
  const open = useTeamDashboardStore((s) => s.open);
  return (
    <button type="button" className={styles.dashboardButton} onClick={() => open()}>
      <Users size={14} aria-hidden />
      {t.pinFolders.teamDashboard}
    </button>
  );
}
