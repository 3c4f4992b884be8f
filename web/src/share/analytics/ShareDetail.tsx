import { Copy, Mail, UserX } from "lucide-react";
import { useEffect, useState } from "react";
import { Avatar } from "../../shell/Avatar";
import { formatRelativeTime, formatShortDuration } from "../../shell/format";
import { Button } from "../../ui/Button";
import { shareApi, shareLinkUrl } from "../shareApi";
import {
  clipActivityStats,
  clipSorts,
  formatWatchTime,
  manifestClips,
  personActivityStats,
  plural,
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
const periods: Array<{ period: Period; label: string }> = [
  { period: "7d", label: "This Week" },
  { period: "30d", label: "Last 30 Days" },
  { period: "all", label: "All Time" },
];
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
  if (before === undefined) return null;
  const diff = now - before;
  if (diff === 0) return <span className={styles.change}>No change</span>;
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
        <span className={styles.cardLabel}>Clips Watched</span>
        <strong>{summary.clipsWatchedCount}</strong>
        <Change now={summary.clipsWatchedCount} before={previous?.clipsWatchedCount} />
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>Total Watch Time</span>
        <strong>{formatWatchTime(summary.totalWatchTimeSec)}</strong>
        <Change
          now={summary.totalWatchTimeSec}
          before={previous?.totalWatchTimeSec}
          format={formatWatchTime}
        />
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>Avg. Completion</span>
        <CompletionRing percent={summary.averageCompletionPct} size={44} stroke={4} />
        {completionChange && (
          <Change
            now={completionChange.now}
            before={completionChange.before}
            format={(n) => `${n}pt`}
          />
        )}
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>Repeat Views</span>
        <strong>{summary.repeatViewCount}</strong>
        <Change now={summary.repeatViewCount} before={previous?.repeatViewCount} />
      </div>
      <div className={styles.card}>
        <span className={styles.cardLabel}>Downloads</span>
        <strong>{downloads}</strong>
      </div>
    </div>
  );
}

function ClipsTable({ analytics }: { analytics: ShareAnalytics }) {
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
        <h3>Clips ({clips.length})</h3>
        <select
          className={styles.select}
          aria-label="Sort clips"
          value={sort}
          onChange={(e) => setSort(e.target.value as ClipSort)}
        >
          {clipSorts.map((s) => (
            <option key={s.sort} value={s.sort}>
              {s.label}
            </option>
          ))}
        </select>
      </header>
      <table className={styles.table}>
        <thead>
          <tr>
            <th>Clip</th>
            <th>Views</th>
            <th>Watch Time</th>
            <th>Completion</th>
            <th>Repeats</th>
            <th>Downloads</th>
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

function recipientStatusText(r: ShareRecipientActivity): string {
  if (r.emailStatus !== "sent") return r.emailStatus === "failed" ? "Failed to send" : "Sending…";
  if (r.revokedAt) return "Access revoked";
  if (r.hasAuthenticatedAccess)
    return `Last active ${r.lastActivityAt ? formatRelativeTime(r.lastActivityAt) : "—"}`;
  return "Not yet opened";
}

function RecipientStatus({ recipient }: { recipient: ShareRecipientActivity }) {
  const text = recipientStatusText(recipient);
  if (recipient.emailStatus === "sent") return <span className={styles.meta}>{text}</span>;
  return (
    <span className={recipient.emailStatus === "failed" ? styles.failure : styles.meta}>
      <Mail size={12} aria-hidden /> {text}
    </span>
  );
}

const viewerLastActive = (at: string | null) => `Last active ${at ? formatRelativeTime(at) : "—"}`;

type Props = {
  shareId: string | null;
  titleOverride?: string;
  onDeleted: () => void;
};

/** One share's activity, with its link, invitations and recipients to manage. */
export function ShareDetail({ shareId, titleOverride, onDeleted }: Props) {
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

  if (!shareId)
    return <div className={styles.placeholder}>Select a share to see its activity.</div>;
  if (failed) return <div className={styles.placeholder}>Could not load this share.</div>;
  if (!analytics) return <div className={styles.placeholder}>Loading...</div>;

  const { share, mode } = analytics;
  const status = shareStatus(share);
  const people = mode === "direct" ? (analytics.recipients ?? []) : (analytics.viewers ?? []);
  const peopleLabel = mode === "direct" ? "Recipients Watched" : "Viewers";
  const clipCount = manifestClips(analytics.manifest.folders).length;
  const lead =
    status === "expired"
      ? "Content expired — activity below is still preserved."
      : share.expiresAt
        ? `Expires ${new Date(share.expiresAt).toLocaleDateString()}`
        : null;
  const subtitle =
    status === "draft"
      ? "Upload never finished — this share was never sent."
      : [lead, plural(clipCount, "clip"), `${people.length} ${peopleLabel.toLowerCase()}`]
          .filter(Boolean)
          .join(" · ");

  // Shows what a copy came to: the fetch answers the message, after writing the link.
  const copy = async (fetchAndWrite: () => Promise<string>) => {
    try {
      setMessage(await fetchAndWrite());
    } catch {
      setMessage("Couldn't copy the link. Try again.");
    }
  };

  const copyShareLink = async () => {
    setCopying(true);
    await copy(async () => {
      const link = await shareApi.fetchShareLink(shareId);
      if (link.revokedAt || isPast(link.expiresAt))
        return "This link is no longer active — refresh to see its current status.";
      if (!link.token)
        return "This share predates recoverable links — its link can no longer be retrieved.";
      await navigator.clipboard.writeText(shareLinkUrl(link.token));
      return "Link copied.";
    });
    setCopying(false);
  };

  const copyRecipientLink = (recipientId: string) =>
    copy(async () => {
      const link = await shareApi.fetchRecipientLink(shareId, recipientId);
      const name = link.displayName;
      if (link.revokedAt || link.shareRevokedAt || isPast(link.expiresAt))
        return `${name}'s access is no longer active — refresh to see its current status.`;
      if (!link.token)
        return `${name}'s link predates recoverable links — it can no longer be retrieved.`;
      await navigator.clipboard.writeText(shareLinkUrl(link.token));
      return `Copied ${name}'s link.`;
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
          <div role="radiogroup" aria-label="Analytics period" className={styles.periods}>
            {periods.map((p) => (
              <button
                key={p.period}
                type="button"
                role="radio"
                aria-checked={period === p.period}
                onClick={() => setPeriod(p.period)}
              >
                {p.label}
              </button>
            ))}
          </div>
          {mode === "link" && status !== "draft" && (
            <Button disabled={status !== "active" || copying} onClick={() => void copyShareLink()}>
              {copying ? "Copying…" : status === "expired" ? "Expired" : "Copy Shareable Link"}
            </Button>
          )}
          {mode === "direct" && unsent && (
            <Button disabled={resending} onClick={() => void resend()}>
              {resending ? "Sending…" : "Retry Failed Sends"}
            </Button>
          )}
          {status !== "draft" && (
            <Button onClick={() => setConfirmDelete(true)}>Delete Share</Button>
          )}
        </div>
      </header>
      {message && (
        <p role="status" aria-live="polite" className={styles.meta}>
          {message}
        </p>
      )}
      {confirmDelete && (
        <div role="alertdialog" aria-label="Confirm delete share" className={styles.confirm}>
          <strong>Delete this share?</strong>
          <p>
            The link will stop working immediately and its analytics will be permanently deleted.
            This cannot be undone.
          </p>
          <div className={styles.actions}>
            <Button disabled={deleting} onClick={() => setConfirmDelete(false)}>
              Cancel
            </Button>
            <Button variant="primary" disabled={deleting} onClick={() => void remove()}>
              {deleting ? "Deleting…" : "Delete Share"}
            </Button>
          </div>
        </div>
      )}
      <SummaryCards analytics={analytics} peopleLabel={peopleLabel} />
      {analytics.athletes.length > 0 && (
        <section>
          <h3>Athletes ({analytics.athletes.length})</h3>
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
                      ? "No views yet"
                      : `${Math.round(a.summary.averageCompletionPct)}% avg. · ${a.summary.clipsWatchedCount} watched`}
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
          {mode === "direct" ? "Recipients" : "Viewers"}
          {people.length > 0 && ` (${people.length})`}
        </h3>
        {people.length === 0 && (
          <p className={styles.meta}>
            {mode === "direct"
              ? "No recipients on this share."
              : "No one has opened this link yet."}
          </p>
        )}
        {mode === "link" &&
          (analytics.viewers ?? []).map((v) => {
            const name = v.displayName || v.email || "";
            const lastActive = viewerLastActive(v.lastActivityAt);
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
                statusText: recipientStatusText(r),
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
                        ? "Revoked"
                        : status === "expired"
                          ? "Expired"
                          : `Copy link for ${r.displayName}`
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
                    aria-label={`Revoke access for ${r.displayName}`}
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
