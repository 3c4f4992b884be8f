import { useRef, useState, type CSSProperties, type PointerEvent } from "react";
import { SettingsDialog } from "./SettingsDialog";
import { EnginePromoDialog } from "./EnginePromoDialog";
import { clampSidebarWidth, useSidebarWidthStore } from "./frameStores";
import { TopBar } from "./TopBar";
import { AthleteEditorDialog } from "../library/athletes/AthleteEditorDialog";
import { FullMatchBrowser } from "../library/fullMatch/FullMatchBrowser";
import { FullMatchHandoffBanner } from "../library/fullMatch/FullMatchHandoffBanner";
import { LibrarySidebar } from "../library/sidebar/LibrarySidebar";
import { QuickFoldersBar } from "../library/sidebar/QuickFoldersBar";
import { DrawingToolbar } from "../drawing/DrawingToolbar";
import { CloudDownloadCard } from "../player/CloudDownload";
import { useResumePositionTracker } from "../player/useResumePositionTracker";
import { useStudioShortcuts } from "../workspace/studioShortcuts";
import { WorkspaceColumn } from "../workspace/WorkspaceColumn";
import { UpdateDialogHost } from "../update/UpdateDialog";
import { ShareDialogHost } from "../share/ShareDialog";
import { SecureShareInfoPopup } from "../share/SecureShareInfoPopup";
import { TeamDashboardModal } from "../share/analytics/TeamDashboardModal";
import { UpdatePopup } from "../update/UpdatePopup";
import { WhatsNewBanner } from "../update/WhatsNewBanner";
import styles from "./StudioShell.module.css";

type Drag = { startX: number; startWidth: number };

export function StudioShell() {
  const storedWidth = useSidebarWidthStore((s) => s.widthPx);
  const setWidth = useSidebarWidthStore((s) => s.setWidth);
  const drag = useRef<Drag | null>(null);
  const [liveWidth, setLiveWidth] = useState<number | null>(null);
  useResumePositionTracker();
  useStudioShortcuts();

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { startX: event.clientX, startWidth: storedWidth };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    setLiveWidth(clampSidebarWidth(drag.current.startWidth + event.clientX - drag.current.startX));
  };
  const endDrag = () => {
    drag.current = null;
    if (liveWidth !== null) setWidth(liveWidth);
    setLiveWidth(null);
  };

  const width = liveWidth ?? storedWidth;
  return (
    <div
      className={styles.shell}
      data-testid="studio-shell"
      style={{ "--sidebar-width": `${width}px` } as CSSProperties}
    >
      <div className={styles.topBar}>
        <TopBar />
      </div>
      <div className={styles.quickFolders} data-area="quick-folders">
        <QuickFoldersBar />
      </div>
      <aside className={styles.sidebar} data-area="sidebar">
        <LibrarySidebar />
      </aside>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize sidebar"
        className={styles.resizer}
        data-dragging={liveWidth !== null}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      />
      <main className={styles.workspace} data-area="workspace">
        <WorkspaceColumn />
      </main>
      <div className={styles.toolbar} data-area="drawing-toolbar">
        <DrawingToolbar />
      </div>
      <CloudDownloadCard />
      <FullMatchBrowser />
      <FullMatchHandoffBanner />
      <SettingsDialog />
      <AthleteEditorDialog />
      <EnginePromoDialog />
      <UpdatePopup />
      <WhatsNewBanner />
      <UpdateDialogHost />
      <ShareDialogHost />
      <SecureShareInfoPopup />
      <TeamDashboardModal />
    </div>
  );
}
