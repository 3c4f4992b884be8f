import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useDictionary } from "../../i18n";
import { Avatar } from "../../ui/Avatar";
import { useEscapeLayer } from "../../ui/escapeLayers";
import { formatShortDuration } from "../../base/format";
import { CompletionRing } from "./CompletionRing";
import {
  clipActivityStats,
  formatWatchTime,
  manifestClips,
  personActivityStats,
  type ClipActivity,
  type ShareAnalytics,
} from "./shareAnalytics";
import styles from "./TeamDashboard.module.css";

function ActivityDialog(props: {
  label: string;
  header: ReactNode;
  onClose: () => void;
  children: ReactNode;
}) {
  const t = useDictionary();
  // Opened over the dashboard, so Escape closes this sheet and leaves the dashboard open.
  useEscapeLayer(true, props.onClose);
  return (
    <div
      className={styles.overlay}
      onMouseDown={(e) => e.target === e.currentTarget && props.onClose()}
    >
      <div role="dialog" aria-label={props.label} className={styles.activityDialog}>
        <header className={styles.detailHeader}>
          {props.header}
          <button
            type="button"
            className={styles.iconButton}
            aria-label={t.common.close}
            autoFocus
            onClick={props.onClose}
          >
            <X size={16} aria-hidden />
          </button>
        </header>
        {props.children}
      </div>
    </div>
  );
}

function Figure({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className={styles.card}>
      <span className={styles.cardLabel}>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

export type Person = {
  name: string;
  imageUrl?: string;
  statusText: string;
  clips: Record<string, ClipActivity>;
};

/** One viewer's or recipient's activity, clip by clip. */
export function PersonDialog(props: {
  person: Person;
  analytics: ShareAnalytics;
  onClose: () => void;
}) {
  const t = useDictionary().teamDashboard;
  const { person } = props;
  const names = new Map(manifestClips(props.analytics.manifest.folders).map((c) => [c.id, c.name]));
  const stats = personActivityStats(person.clips);
  const entries = Object.entries(person.clips);
  return (
    <ActivityDialog
      label={t.personActivityAria(person.name)}
      onClose={props.onClose}
      header={
        <span className={styles.person}>
          <Avatar name={person.name} imageUrl={person.imageUrl} size={40} />
          <span>
            <strong>{person.name}</strong>
            <span className={styles.meta}>{person.statusText}</span>
          </span>
        </span>
      }
    >
      <div className={styles.cards}>
        <CompletionRing percent={stats.averageCompletionPct} size={64} stroke={7} />
        <Figure label={t.clipsWatched} value={stats.clipsWatchedCount} />
        <Figure label={t.watchTime} value={formatWatchTime(stats.totalWatchTimeSec)} />
        <Figure label={t.repeats} value={stats.repeatViewCount} />
        <Figure label={t.downloads} value={stats.downloadCount} />
      </div>
      <h3>{t.perClipActivity}</h3>
      {entries.length === 0 && <p className={styles.meta}>{t.noClipActivity}</p>}
      {entries.map(([clipId, entry]) => {
        const watched =
          entry.durationSec > 0
            ? Math.min(100, Math.round((entry.uniqueCoveredSec / entry.durationSec) * 100))
            : 0;
        const parts = [t.percentWatched(watched), t.playCount(entry.playCount)];
        if (entry.playCount > 1) parts.push(t.repeatCount(entry.playCount - 1));
        if (entry.downloaded) parts.push(t.downloaded);
        return (
          <div key={clipId} className={styles.activityRow}>
            <span className={styles.grow}>
              {names.get(clipId) ?? t.deletedClip}{" "}
              <span className={styles.meta}>{formatShortDuration(entry.durationSec)}</span>
            </span>
            <span className={styles.meta}>{parts.join(" · ")}</span>
          </div>
        );
      })}
    </ActivityDialog>
  );
}

type ShareAthlete = ShareAnalytics["athletes"][number];

/** What the people of a share did with the clips that show one athlete. */
export function AthleteDialog(props: {
  athlete: ShareAthlete;
  analytics: ShareAnalytics;
  onClose: () => void;
}) {
  const t = useDictionary().teamDashboard;
  const { athlete, analytics } = props;
  const name = `${athlete.firstName} ${athlete.lastName}`.trim();
  const people = [...(analytics.viewers ?? []), ...(analytics.recipients ?? [])];
  const clips = manifestClips(analytics.manifest.folders).filter((c) =>
    c.athleteIds.includes(athlete.athleteId),
  );
  return (
    <ActivityDialog
      label={t.athleteStatisticsAria(`${athlete.firstName} ${athlete.lastName}`)}
      onClose={props.onClose}
      header={
        <span className={styles.person}>
          <Avatar name={name} imageUrl={athlete.photoUrl ?? undefined} size={40} />
          <span>
            <strong>{name}</strong>
            <span className={styles.meta}>{t.clipsInShare(athlete.clipCount)}</span>
          </span>
        </span>
      }
    >
      <div className={styles.cards}>
        <CompletionRing percent={athlete.summary.averageCompletionPct} size={64} stroke={7} />
        <Figure label={t.viewers} value={athlete.summary.viewerCount} />
        <Figure label={t.watchTime} value={formatWatchTime(athlete.summary.totalWatchTimeSec)} />
        <Figure label={t.repeatViews} value={athlete.summary.repeatViewCount} />
      </div>
      <h3>{t.perClipActivity}</h3>
      {clips.length === 0 && <p className={styles.meta}>{t.noClipsForAthlete}</p>}
      {clips.map((clip) => {
        const stats = clipActivityStats(clip.id, people);
        const parts = [
          stats.averageCompletionPct === null
            ? t.noViewsYet
            : t.avgWatched(Math.round(stats.averageCompletionPct)),
        ];
        if (stats.viewerCount > 0) parts.push(t.viewerCount(stats.viewerCount));
        if (stats.repeatViewCount > 0) parts.push(t.repeatViewCount(stats.repeatViewCount));
        if (stats.downloadCount > 0) parts.push(t.downloaded);
        return (
          <div key={clip.id} className={styles.activityRow}>
            <span className={styles.grow}>
              {clip.name}{" "}
              <span className={styles.meta}>{formatShortDuration(clip.durationSec)}</span>
            </span>
            <span className={styles.meta}>{parts.join(" · ")}</span>
          </div>
        );
      })}
    </ActivityDialog>
  );
}
