import { useDictionary } from "../i18n";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { Button } from "../ui/Button";
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import { saveEditedDrawing } from "./savedClipEdits";
import styles from "./SaveDrawingButton.module.css";

/** Saves a drawing made on a paused saved clip into that clip. */
export function SaveDrawingButton() {
  const t = useDictionary().workspace;
  const mode = useVideoSessionStore((s) => s.video.mode);
  const { dirty, saving, error } = useClipDrawingEditStore();
  if (mode !== "clip_preview" || !dirty) return null;
  return (
    <div className={styles.wrapper}>
      <Button
        size="sm"
        variant="primary"
        disabled={saving}
        onClick={() => void saveEditedDrawing()}
      >
        {saving ? t.savingDrawing : t.saveDrawing}
      </Button>
      {error && (
        <span role="alert" className={styles.error}>
          {error}
        </span>
      )}
    </div>
  );
}
