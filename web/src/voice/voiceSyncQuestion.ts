import type { Dictionary } from "../i18n";
import type { PauseSession } from "../session/pauseSessionStore";
import { formatClock } from "../player/timelineMaths";
import type { VoiceTarget } from "../session/voiceStore";

// Whole seconds, halves upward, as the question shows them.
const roundHalfUp = (sec: number) => Math.floor(sec + 0.5);

/** The question asked once a take is finished: should the pause or the clip take its length? */
export function voiceSyncQuestion(
  t: Dictionary["workspace"],
  target: VoiceTarget,
  takeDurationSec: number,
  session: PauseSession,
): string {
  const savedClipQuestion = t.voiceSyncConfirmQuestion(formatClock(takeDurationSec));
  if (target.kind === "saved-clip") return savedClipQuestion;
  if (target.recordingMode === "still") {
    const v = session.freezeDurationSec;
    const k = Math.max(1, roundHalfUp(takeDurationSec));
    if (k > v) return t.increasePauseDurationQuestion(v, k);
    if (k < v) return t.reducePauseDurationQuestion(v, k);
    return t.keepPauseDurationQuestion(v);
  }
  const { clipStartSec: start, clipEndSec: end } = session;
  if (start === null || end === null) return savedClipQuestion;
  const f = roundHalfUp(end - start);
  const y = roundHalfUp(target.timestampSec + takeDurationSec - start);
  if (y > f) return t.extendClipDurationQuestion(f, y);
  if (y < f) return t.shortenClipDurationQuestion(f, y);
  return t.keepClipDurationQuestion(f);
}
