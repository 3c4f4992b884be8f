import { PlayerStage } from "./PlayerStage";
import styles from "./WorkspaceColumn.module.css";

/** The studio's workspace: the player stage. */
export function WorkspaceColumn() {
  return (
    <div className={styles.column}>
      <div className={styles.stage}>
        <PlayerStage />
      </div>
    </div>
  );
}
