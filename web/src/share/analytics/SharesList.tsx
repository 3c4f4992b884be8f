import { FolderOpen, RefreshCw } from "lucide-react";
import { useState } from "react";
import { useDictionary } from "../../i18n";
import { formatRelativeTime } from "../../base/format";
import { useEscapeLayer } from "../../ui/escapeLayers";
import { shareApi } from "../shareApi";
import { shareDaysLeft, shareKindLabel, shareStatus, type ShareListItem } from "./shareAnalytics";
import styles from "./TeamDashboard.module.css";

export function StatusBadge({ share }: { share: Parameters<typeof shareStatus>[0] }) {
  const t = useDictionary().teamDashboard;
  const status = shareStatus(share);
  const daysLeft = status === "active" ? shareDaysLeft(share.expiresAt, t) : null;
  const label =
    status === "draft"
      ? t.draft
      : status === "expired"
        ? t.expired
        : daysLeft
          ? t.activeWithTimeLeft(daysLeft)
          : t.active;
  return (
    <span className={styles.badge} data-status={status}>
      {label}
    </span>
  );
}

function ShareTitle(props: { share: ShareListItem; onRenamed: (title: string) => void }) {
  const t = useDictionary().teamDashboard;
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(props.share.title);
  const [saving, setSaving] = useState(false);
  // The name being typed lies over the dashboard: Escape abandons it and leaves the dashboard open.
  useEscapeLayer(editing, () => setEditing(false));
  const commit = async () => {
    const title = text.trim();
    if (title === "" || title === props.share.title) return setEditing(false);
    setSaving(true);
    try {
      await shareApi.renameShare(props.share.id, title);
      props.onRenamed(title);
    } catch {
      // The old title stays.
    } finally {
      setSaving(false);
      setEditing(false);
    }
  };
  if (!editing)
    return (
      <span
        className={styles.shareTitle}
        onDoubleClick={() => {
          setText(props.share.title);
          setEditing(true);
        }}
      >
        {props.share.title}
      </span>
    );
  return (
    <input
      className={styles.renameField}
      aria-label={t.shareNameAria}
      autoFocus
      disabled={saving}
      value={text}
      onFocus={(e) => e.target.select()}
      onClick={(e) => e.stopPropagation()}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => void commit()}
      onKeyDown={(e) => {
        if (e.key === "Enter") void commit();
      }}
    />
  );
}

type Props = {
  shares: ShareListItem[] | null;
  failed: boolean;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onReload: () => void;
  onRenamed: (id: string, title: string) => void;
};

/** The user's shares, newest as the backend lists them. */
export function SharesList(props: Props) {
  const dict = useDictionary();
  const t = dict.teamDashboard;
  let body;
  if (props.failed)
    body = (
      <div className={styles.placeholder}>
        {t.loadSharesFailed}{" "}
        <button type="button" className={styles.link} onClick={props.onReload}>
          {t.tryAgain}
        </button>
      </div>
    );
  else if (props.shares === null) body = <div className={styles.placeholder}>{t.loading}</div>;
  else if (props.shares.length === 0)
    body = (
      <div className={styles.placeholder}>
        <FolderOpen size={20} aria-hidden />
        {t.noSharesYet}
      </div>
    );
  else
    body = (
      <ul className={styles.shareItems}>
        {props.shares.map((share) => (
          <li key={share.id}>
            <div
              role="button"
              tabIndex={0}
              className={styles.shareItem}
              aria-current={share.id === props.selectedId}
              onClick={() => props.onSelect(share.id)}
              onKeyDown={(e) => e.key === "Enter" && props.onSelect(share.id)}
            >
              <ShareTitle share={share} onRenamed={(title) => props.onRenamed(share.id, title)} />
              <span className={styles.meta}>
                {share.mode && `${shareKindLabel(share.mode, dict)} · `}
                {formatRelativeTime(share.createdAt)} · {t.clipCount(share.clipCount)} ·{" "}
                {t.viewerCount(share.viewerCount)}
              </span>
              <StatusBadge share={share} />
            </div>
          </li>
        ))}
      </ul>
    );
  return (
    <aside className={styles.list}>
      <header className={styles.listHeader}>
        <strong>{t.shareAnalytics}</strong>
        <button
          type="button"
          className={styles.iconButton}
          aria-label={t.refresh}
          onClick={props.onReload}
        >
          <RefreshCw size={14} aria-hidden />
        </button>
      </header>
      {body}
    </aside>
  );
}
