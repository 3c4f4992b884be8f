import { SavedNotice } from "../clipSave/SavedNotice";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { useDictionary } from "../i18n";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { ClipFrameEditor } from "./ClipFrameEditor";
import { ClipTimeline } from "./ClipTimeline";
import styles from "./WorkspaceColumn.module.css";

/** The row under the stage: a hint, the clip frame editor or the timeline. */
export function TimelineRegion() {
  const t = useDictionary().workspace;
  const open = useVideoSessionStore((s) => s.video.sourcePath !== "");
  const mode = useVideoSessionStore((s) => s.video.mode);
  const sessionActive = usePauseSessionStore((s) => s.session.status !== "idle");
  if (!open) return <div className={styles.hint}>{t.timelineAppearsHint}</div>;
  return (
    <>
      <SavedNotice />
      {mode === "full_match" && sessionActive ? <ClipFrameEditor /> : <ClipTimeline />}
    </>
  );
}
