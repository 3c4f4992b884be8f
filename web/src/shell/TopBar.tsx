import { Plus, X } from "lucide-react";
import logoUrl from "../assets/quorvane-logo.svg";
import { useDictionary } from "../i18n";
import { FullMatchButton } from "../library/fullMatch/FullMatchButton";
import {
  answerCloseVideo,
  requestCloseVideo,
  useCloseVideoQuestionStore,
} from "../player/closeVideoQuestion";
import { closeClip, pickAndOpenVideo } from "../player/openFlow";
import { useIsCloudSourceWaiting, useVideoSessionStore } from "../session/videoSessionStore";
import { InlineQuestion } from "../ui/bits";
import { Button } from "../ui/Button";
import { AccountMenu } from "./AccountMenu";
import { useEnginePromoStore } from "./frameStores";
import { GlobalSearch } from "./GlobalSearch";
import { dragRegionProps } from "../base/dragRegion";
import styles from "./TopBar.module.css";

function VideoButton() {
  const t = useDictionary();
  const sourcePath = useVideoSessionStore((s) => s.video.sourcePath);
  const mode = useVideoSessionStore((s) => s.video.mode);
  const waiting = useIsCloudSourceWaiting();
  const asking = useCloseVideoQuestionStore((s) => s.asking);
  if (sourcePath !== "") {
    const clip = mode === "clip_preview";
    const close = clip ? () => void closeClip() : requestCloseVideo;
    return (
      <>
        <Button variant="primary" size="sm" className={styles.closeButton} onClick={close}>
          <X size={14} strokeWidth={2.25} />
          {clip ? t.workspace.closeClip : t.workspace.closeVideo}
        </Button>
        {asking === sourcePath && !clip && (
          <InlineQuestion
            id="close-video-question"
            question={t.workspace.closeVideoUnsavedQuestion}
          >
            <Button size="sm" variant="secondary" onClick={() => answerCloseVideo(false)}>
              {t.common.cancel}
            </Button>
            <Button size="sm" variant="primary" onClick={() => answerCloseVideo(true)}>
              {t.workspace.voiceDiscardButtonLabel}
            </Button>
          </InlineQuestion>
        )}
      </>
    );
  }
  return (
    <Button
      variant="primary"
      size="sm"
      disabled={waiting}
      title={waiting ? t.workspace.cloudDownloadUploadLockedHint : undefined}
      onClick={() => void pickAndOpenVideo().catch(() => {})}
    >
      <Plus size={14} strokeWidth={2.25} />
      {t.workspace.uploadNewVideo}
    </Button>
  );
}

export function EnginePromoButton() {
  const t = useDictionary();
  const open = useEnginePromoStore((s) => s.open);
  return (
    <button type="button" className={styles.engineButton} onClick={open}>
      {t.tacto.title}
    </button>
  );
}

export function TopBar() {
  return (
    <header className={styles.topBar} {...dragRegionProps}>
      <div className={styles.brand}>
        <img src={logoUrl} alt="Quorvane" className={styles.logo} />
        <span className={styles.edition}>Tessaly</span>
      </div>
      <div className={styles.centre}>
        <VideoButton />
        <FullMatchButton />
        <EnginePromoButton />
      </div>
      <div className={styles.right}>
        <GlobalSearch />
        <AccountMenu />
      </div>
    </header>
  );
}
