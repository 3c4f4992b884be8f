import { PlayerStage } from "../stage/PlayerStage";
import { TimelineRegion } from "./TimelineRegion";
import styles from "./WorkspaceColumn.module.css";

/** The studio's workspace: the player stage over the timeline row. */
export function WorkspaceColumn() {
  return (
    <div className={styles.column}>
      <div className={styles.stage}>
        <PlayerStage />
      </div>
      <div className={styles.timelineRow}>
        <TimelineRegion />
      </div>
    </div>
  );
}
