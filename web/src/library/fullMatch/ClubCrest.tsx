import { crests, textHash } from "./catalogue";
import styles from "./FullMatchBrowser.module.css";

export function ClubCrest({
  assetId,
  label,
  size = 22,
}: {
  assetId: string;
  label: string;
  size?: number;
}) {
  const image = crests[assetId];
  if (image) {
    return (
      <span className={styles.crestFrame} style={{ width: size, height: size }} aria-hidden>
        <img src={image} alt="" className={styles.crestImage} />
      </span>
    );
  }
  const hue = textHash(label) % 360;
  return (
    <span
      className={styles.crestBadge}
      style={{
        width: size,
        height: size,
        color: `hsl(${hue}, 60%, 72%)`,
        background: `hsla(${hue}, 55%, 45%, 0.16)`,
      }}
      aria-hidden
    >
      {label.slice(0, 3).toUpperCase()}
    </span>
  );
}
