import { Copy, Mail, UserX } from "lucide-react";
import { useEffect, useState } from "react";
import { formatDate, useDictionary, type Dictionary } from "../../i18n";
import { Avatar } from "../../ui/Avatar";
import { formatRelativeTime, formatShortDuration } from "../../base/format";
import { Button } from "../../ui/Button";
import { shareApi, shareLinkUrl } from "../shareApi";
import {
  clipActivityStats,
  clipSorts,
  formatWatchTime,
  manifestClips,
  personActivityStats,
  shareKindLabel,
  shareStatus,
  sortClips,
  type ActivitySummary,
  type ClipActivity,
  type ClipSort,
  type ShareAnalytics,
  type ShareRecipientActivity,
} from "./shareAnalytics";
import { AthleteDialog, PersonDialog, type Person } from "./ActivityDialogs";
import { CompletionRing } from "./CompletionRing";
import { StatusBadge } from "./SharesList";
import styles from "./TeamDashboard.module.css";

type Period = "7d" | "30d" | "all";
type Texts = Dictionary["teamDashboard"];
const periods: Array<{ period: Period; label: (t: Texts) => string }> = [
  { period: "7d", label: (t) => t.thisWeek },
  { period: "30d", label: (t) => t.last30Days },
  { period: "all", label: (t) => t.allTime },
];
const sortLabels: Record<ClipSort, (t: Texts) => string> = {
  "most-watched": (t) => t.mostWatched,
  "most-repeated": (t) => t.mostRepeated,
  "most-downloaded": (t) => t.mostDownloaded,
  highest: (t) => t.highestCompletion,
  lowest: (t) => t.lowestCompletion,
};
const MESSAGE_MS = 4000;
const isPast = (time: string | null) => !!time && new Date(time).getTime() < Date.now();
const percent = (value: number | null) => (value === null ? "—" : `${Math.round(value)}%`);

function Change({
  now,
  before,
  format = String,
}: {
  now: number;
  before: number | undefined;
  format?: (n: number) => string;
}) {
  const t = useDictionary().teamDashboard;
  if (before === undefined) return null;
  const diff = now - before;
  if (diff === 0) return <span className={styles.change}>{t.noChange}</span>;
  return (
    <span className={styles.change} data-up={diff > 0}>
      {diff > 0 ? "↑" : "↓"} {format(Math.abs(diff))}
    </span>
  );
}

function SummaryCards({
  analytics,
  peopleLabel,
}: {
  analytics: ShareAnalytics;
  peopleLabel: string;
}) {
  const t = useDictionary().teamDashboard;
  const { summary } = analytics;
  const previous: ActivitySummary | undefined = analytics.previousSummary ?? undefined;
  const people = [...(analytics.viewers ?? []), ...(analytics.recipients ?? [])];
  const downloads = people.reduce((n, p) => n + personActivityStats(p.clips).downloadCount, 0);
  const completionChange =
    previous && summary.averageCompletionPct !== null && previous.averageCompletionPct !== null
      ? {
          now: Math.round(summary.averageCompletionPct),
          before: Math.round(previous.averageCompletionPct),
        }
      : null;
  return (
    <div className={styles.cards}>
      <div className={styles.card}>
        <span className={styles.cardLabel}>{peopleLabel}</span>
        <strong>{summary.viewerCount}</strong>
        <Change now={summary.viewerCount} before={previous?.viewerCount} />
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>{t.clipsWatched}</span>
        <strong>{summary.clipsWatchedCount}</strong>
        <Change now={summary.clipsWatchedCount} before={previous?.clipsWatchedCount} />
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>{t.totalWatchTime}</span>
        <strong>{formatWatchTime(summary.totalWatchTimeSec)}</strong>
        <Change
          now={summary.totalWatchTimeSec}
          before={previous?.totalWatchTimeSec}
          format={formatWatchTime}
        />
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>{t.avgCompletion}</span>
        <CompletionRing percent={summary.averageCompletionPct} size={44} stroke={4} />
        {completionChange && (
          <Change
            now={completionChange.now}
            before={completionChange.before}
            format={t.pointsChange}
          />
        )}
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>{t.repeatViews}</span>
        <strong>{summary.repeatViewCount}</strong>
        <Change now={summary.repeatViewCount} before={previous?.repeatViewCount} />
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>{t.downloads}</span>
        <strong>{downloads}</strong>
      </div>
    </div>
  );
}

function ClipsTable({ analytics }: { analytics: ShareAnalytics }) {
  const t = useDictionary().teamDashboard;
  const [sort, setSort] = useState<ClipSort>("most-watched");
  const people = [...(analytics.viewers ?? []), ...(analytics.recipients ?? [])];
  const clips = manifestClips(analytics.manifest.folders);
  if (clips.length === 0) return null;
  const rows = sortClips(
    clips.map((clip) => ({ clip, stats: clipActivityStats(clip.id, people) })),
    sort,
  );
  return (
    <section>
      <header className={styles.sectionHeader}>
        <h3>{t.clipsHeading(clips.length)}</h3>
        <select
          className={styles.select}
          aria-label={t.sortClipsAria}
          value={sort}
          onChange={(e) => setSort(e.target.value as ClipSort)}
        >
          {clipSorts.map((s) => (
            <option key={s} value={s}>
              {sortLabels[s](t)}
            </option>
          ))}
        </select>
      </header>
      <table className={styles.table}>
        <thead>
          <tr>
            <th>{t.clipColumn}</th>
            <th>{t.viewsColumn}</th>
            <th>{t.watchTime}</th>
            <th>{t.completionColumn}</th>
            <th>{t.repeats}</th>
            <th>{t.downloads}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(({ clip, stats }) => (
            <tr key={clip.id}>
              <td>
                {clip.name}{" "}
                <span className={styles.meta}>{formatShortDuration(clip.durationSec)}</span>
              </td>
              <td>{stats.viewerCount}</td>
              <td>{formatShortDuration(stats.totalWatchTimeSec)}</td>
              <td>
                {stats.averageCompletionPct === null ? (
                  "—"
                ) : (
                  <span className={styles.bar}>
                    <span style={{ width: `${Math.round(stats.averageCompletionPct)}%` }} />
                    {Math.round(stats.averageCompletionPct)}%
                  </span>
                )}
              </td>
              <td>{stats.repeatViewCount}</td>
              <td>{stats.downloadCount}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

function PersonFigures({ clips }: { clips: Record<string, ClipActivity> }) {
  const s = personActivityStats(clips);
  return (
    <span className={styles.figures}>
      <span>{s.clipsWatchedCount}</span>
      <span>{formatWatchTime(s.totalWatchTimeSec)}</span>
      <span>{percent(s.averageCompletionPct)}</span>
      <span>{s.repeatViewCount}</span>
      <span>{s.downloadCount}</span>
    </span>
  );
}

function recipientStatusText(r: ShareRecipientActivity, t: Texts): string {
  if (r.emailStatus !== "sent") return r.emailStatus === "failed" ? t.failedToSend : t.sending;
  if (r.revokedAt) return t.accessRevoked;
  if (r.hasAuthenticatedAccess) return viewerLastActive(r.lastActivityAt, t);
  return t.notYetOpened;
}

function RecipientStatus({ recipient }: { recipient: ShareRecipientActivity }) {
  const text = recipientStatusText(recipient, useDictionary().teamDashboard);
  if (recipient.emailStatus === "sent") return <span className={styles.meta}>{text}</span>;
  return (
    <span className={recipient.emailStatus === "failed" ? styles.failure : styles.meta}>
      <Mail size={12} aria-hidden /> {text}
    </span>
  );
}

function viewerLastActive(at: string | null, t: Texts): string {
  return t.lastActive(at ? formatRelativeTime(at) : "—");
}

type Props = {
  shareId: string | null;
  titleOverride?: string;
  onDeleted: () => void;
};

/** One share's activity, with its link, invitations and recipients to manage. */
export function ShareDetail({ shareId, titleOverride, onDeleted }: Props) {
  const dict = useDictionary();
  const t = dict.teamDashboard;
  const [period, setPeriod] = useState<Period>("all");
  const [analytics, setAnalytics] = useState<ShareAnalytics | null>(null);
  const [failed, setFailed] = useState(false);
  const [reload, setReload] = useState(0);
  const [message, setMessage] = useState("");
  const [copying, setCopying] = useState(false);
  const [resending, setResending] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [revoking, setRevoking] = useState<string | null>(null);
  const [person, setPerson] = useState<Person | null>(null);
  const [athleteId, setAthleteId] = useState<string | null>(null);

  useEffect(() => {
    setPeriod("all");
    setMessage("");
    setConfirmDelete(false);
    setAnalytics(null);
  }, [shareId]);

  useEffect(() => {
    if (!shareId) return;
    let cancelled = false;
    setFailed(false);
    shareApi.fetchShareAnalytics(shareId, period).then(
      (reply) => !cancelled && setAnalytics(reply as ShareAnalytics),
      () => !cancelled && setFailed(true),
    );
    return () => {
      cancelled = true;
    };
  }, [shareId, period, reload]);

  useEffect(() => {
    if (!message) return;
    const timer = setTimeout(() => setMessage(""), MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [message]);

  if (!shareId) return <div className={styles.placeholder}>{t.selectShare}</div>;
  if (failed) return <div className={styles.placeholder}>{t.loadShareFailed}</div>;
  if (!analytics) return <div className={styles.placeholder}>{t.loading}</div>;

  const { share, mode } = analytics;
  const status = shareStatus(share);
  const people = mode === "direct" ? (analytics.recipients ?? []) : (analytics.viewers ?? []);
  const peopleLabel = mode === "direct" ? t.recipientsWatched : t.viewers;
  const clipCount = manifestClips(analytics.manifest.folders).length;
  const lead =
    status === "expired"
      ? t.contentExpired
      : share.expiresAt
        ? t.expiresOn(formatDate(share.expiresAt))
        : null;
  // A direct share counts the recipients who watched, not everyone it was sent to.
  const watchedCount = people.filter((p) => Object.keys(p.clips ?? {}).length > 0).length;
  const subtitle =
    status === "draft"
      ? t.uploadNeverFinished
      : [
          shareKindLabel(mode, dict),
          lead,
          t.clipCount(clipCount),
          mode === "direct"
            ? t.recipientsWatchedCount(watchedCount)
            : t.viewersCount(people.length),
        ]
          .filter(Boolean)
          .join(" · ");

  // Shows what a copy came to: the fetch answers the message, after writing the link.
  const copy = async (fetchAndWrite: () => Promise<string>) => {
    try {
      setMessage(await fetchAndWrite());
    } catch {
      setMessage(t.copyLinkFailed);
    }
  };

  const copyShareLink = async () => {
    setCopying(true);
    await copy(async () => {
      const link = await shareApi.fetchShareLink(shareId);
      if (link.revokedAt || isPast(link.expiresAt)) return t.linkNoLongerActive;
      if (!link.token) return t.linkNotRecoverable;
      await navigator.clipboard.writeText(shareLinkUrl(link.token));
      return t.linkCopied;
    });
    setCopying(false);
  };

  const copyRecipientLink = (recipientId: string) =>
    copy(async () => {
      const link = await shareApi.fetchRecipientLink(shareId, recipientId);
      const name = link.displayName;
      if (link.revokedAt || link.shareRevokedAt || isPast(link.expiresAt))
        return t.recipientAccessNotActive(name);
      if (!link.token) return t.recipientLinkNotRecoverable(name);
      await navigator.clipboard.writeText(shareLinkUrl(link.token));
      return t.recipientLinkCopied(name);
    });

  const resend = async () => {
    setResending(true);
    try {
      await shareApi.resendShareInvitations(shareId);
      setReload((n) => n + 1);
    } catch {
      // Nothing changes.
    } finally {
      setResending(false);
    }
  };

  const revoke = async (recipientId: string) => {
    setRevoking(recipientId);
    try {
      await shareApi.revokeShareRecipient(shareId, recipientId);
      setReload((n) => n + 1);
    } catch {
      // Nothing changes.
    } finally {
      setRevoking(null);
    }
  };

  const remove = async () => {
    setDeleting(true);
    try {
      await shareApi.deleteShare(shareId);
      onDeleted();
    } catch {
      setFailed(true);
    } finally {
      setDeleting(false);
      setConfirmDelete(false);
    }
  };

  const athlete = analytics.athletes.find((a) => a.athleteId === athleteId);
  const unsent = (analytics.recipients ?? []).some((r) => !r.revokedAt && r.emailStatus !== "sent");

  return (
    <div className={styles.detail}>
      <header className={styles.detailHeader}>
        <div>
          <h3>
            {titleOverride ?? share.title} <StatusBadge share={share} />
          </h3>
          <p className={styles.meta}>{subtitle}</p>
        </div>
        <div className={styles.actions}>
          <div role="radiogroup" aria-label={t.analyticsPeriodAria} className={styles.periods}>
            {periods.map((p) => (
              <button
                key={p.period}
                type="button"
                role="radio"
                aria-checked={period === p.period}
                onClick={() => setPeriod(p.period)}
              >
                {p.label(t)}
              </button>
            ))}
          </div>
          {mode === "link" && status !== "draft" && (
            <Button disabled={status !== "active" || copying} onClick={() => void copyShareLink()}>
              {copying ? t.copying : status === "expired" ? t.expired : t.copyShareableLink}
            </Button>
          )}
          {mode === "direct" && unsent && (
            <Button disabled={resending} onClick={() => void resend()}>
              {resending ? t.sending : t.retryFailedSends}
            </Button>
          )}
          {status !== "draft" && (
            <Button onClick={() => setConfirmDelete(true)}>{t.deleteShare}</Button>
          )}
        </div>
      </header>
      {message && (
        <p role="status" aria-live="polite" className={styles.meta}>
          {message}
        </p>
      )}
      {confirmDelete && (
        <div role="alertdialog" aria-label={t.confirmDeleteAria} className={styles.confirm}>
          <strong>{t.deleteShareQuestion}</strong>
          <p>{t.deleteShareBody}</p>
          <div className={styles.actions}>
            <Button disabled={deleting} onClick={() => setConfirmDelete(false)}>
              {dict.common.cancel}
            </Button>
            <Button variant="primary" disabled={deleting} onClick={() => void remove()}>
              {deleting ? dict.common.deleting : t.deleteShare}
            </Button>
          </div>
        </div>
      )}
      <SummaryCards analytics={analytics} peopleLabel={peopleLabel} />
      {analytics.athletes.length > 0 && (
        <section>
          <h3>{t.athletesHeading(analytics.athletes.length)}</h3>
          <div className={styles.athletes}>
            {analytics.athletes.map((a) => (
              <button
                type="button"
                key={a.athleteId}
                className={`${styles.athlete} ${styles.personButton}`}
                onClick={() => setAthleteId(a.athleteId)}
              >
                <Avatar
                  name={`${a.firstName} ${a.lastName}`}
                  imageUrl={a.photoUrl ?? undefined}
                  size={36}
                />
                <span>
                  {a.firstName} {a.lastName}
                  <span className={styles.meta}>
                    {a.summary.averageCompletionPct === null
                      ? t.noViewsYet
                      : t.athleteSummary(
                          Math.round(a.summary.averageCompletionPct),
                          a.summary.clipsWatchedCount,
                        )}
                  </span>
                </span>
              </button>
            ))}
          </div>
        </section>
      )}
      <ClipsTable analytics={analytics} />
      <section>
        <h3>
          {mode === "direct" ? t.recipients : t.viewers}
          {people.length > 0 && ` (${people.length})`}
        </h3>
        {people.length === 0 && (
          <p className={styles.meta}>{mode === "direct" ? t.noRecipients : t.noOneOpened}</p>
        )}
        {mode === "link" &&
          (analytics.viewers ?? []).map((v) => {
            const name = v.displayName || v.email || "";
            const lastActive = viewerLastActive(v.lastActivityAt, t);
            return (
              <button
                type="button"
                key={v.accountId}
                className={`${styles.person} ${styles.personButton}`}
                onClick={() =>
                  setPerson({
                    name,
                    imageUrl: v.avatarUrl ?? undefined,
                    statusText: lastActive,
                    clips: v.clips,
                  })
                }
              >
                <Avatar name={name} imageUrl={v.avatarUrl ?? undefined} size={30} />
                <span className={styles.grow}>
                  {name}
                  <span className={styles.meta}>{lastActive}</span>
                </span>
                <PersonFigures clips={v.clips} />
              </button>
            );
          })}
        {mode === "direct" &&
          (analytics.recipients ?? []).map((r) => {
            const showPerson = () =>
              setPerson({
                name: r.displayName,
                imageUrl: r.photoUrl ?? undefined,
                statusText: recipientStatusText(r, t),
                clips: r.clips,
              });
            return (
              <div
                key={r.recipientId}
                role="button"
                tabIndex={0}
                className={`${styles.person} ${styles.personButton}`}
                onClick={showPerson}
                onKeyDown={(e) => {
                  if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
                  e.preventDefault();
                  showPerson();
                }}
              >
                <Avatar name={r.displayName} imageUrl={r.photoUrl ?? undefined} size={30} />
                <span className={styles.grow}>
                  {r.displayName}
                  <RecipientStatus recipient={r} />
                </span>
                <PersonFigures clips={r.clips} />
                {r.emailStatus === "sent" && (
                  <button
                    type="button"
                    className={styles.iconButton}
                    disabled={!!r.revokedAt || status === "expired"}
                    aria-label={
                      r.revokedAt
                        ? t.revoked
                        : status === "expired"
                          ? t.expired
                          : t.copyLinkFor(r.displayName)
                    }
                    onClick={(e) => {
                      e.stopPropagation();
                      void copyRecipientLink(r.recipientId);
                    }}
                  >
                    <Copy size={14} aria-hidden />
                  </button>
                )}
                {r.emailStatus === "sent" && !r.revokedAt && (
                  <button
                    type="button"
                    className={styles.iconButton}
                    disabled={revoking === r.recipientId}
                    aria-label={t.revokeAccessFor(r.displayName)}
                    onClick={(e) => {
                      e.stopPropagation();
                      void revoke(r.recipientId);
                    }}
                  >
                    <UserX size={14} aria-hidden />
                  </button>
                )}
              </div>
            );
          })}
      </section>
      {person && (
        <PersonDialog person={person} analytics={analytics} onClose={() => setPerson(null)} />
      )}
      {athlete && (
        <AthleteDialog athlete={athlete} analytics={analytics} onClose={() => setAthleteId(null)} />
      )}
    </div>
  );
}
