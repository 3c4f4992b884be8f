import { Plus, X } from "lucide-react";
import logoUrl from "../assets/quorvane-logo.svg";
import { useDictionary } from "../i18n";
import { FullMatchButton } from "../library/fullMatch/FullMatchButton";
import { closeClip, closeVideo, pickAndOpenVideo } from "../player/openFlow";
import { useIsCloudSourceWaiting, useVideoSessionStore } from "../player/videoSessionStore";
import { Button } from "../ui/Button";
import { AccountMenu } from "./AccountMenu";
import { useEnginePromoStore } from "./frameStores";
import { GlobalSearch } from "./GlobalSearch";
import { dragRegionProps } from "../base/dragRegion";
import styles from "./TopBar.module.css";

function VideoButton() {
  const t = useDictionary();
  const video = useVideoSessionStore((s) => s.video);
  const waiting = useIsCloudSourceWaiting();
  if (video.sourcePath !== "") {
    const clip = video.mode === "clip_preview";
    const close = clip ? () => void closeClip() : closeVideo;
    return (
      <Button variant="primary" size="sm" className={styles.closeButton} onClick={close}>
        <X size={14} strokeWidth={2.25} />
        {clip ? t.workspace.closeClip : t.workspace.closeVideo}
      </Button>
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
