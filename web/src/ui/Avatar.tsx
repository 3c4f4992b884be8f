import { useEffect, useState } from "react";
import { joinClassNames } from "./joinClassNames";
import styles from "./Avatar.module.css";

export function avatarInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "";
  const first = words[0][0];
  const last = words.length > 1 ? words[words.length - 1][0] : "";
  return (first + last).toUpperCase();
}

export function Avatar({
  name,
  imageUrl,
  size = 30,
  className,
}: {
  name: string;
  imageUrl?: string;
  size?: number;
  className?: string;
}) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [imageUrl]);

  if (imageUrl && !failed) {
    return (
      <img
        src={imageUrl}
        alt={name}
        className={joinClassNames(styles.image, className)}
        style={{ width: size, height: size }}
        onError={() => setFailed(true)}
      />
    );
  }
  return (
    <span
      role="img"
      aria-label={name}
      className={joinClassNames(styles.fallback, className)}
      style={{ width: size, height: size, fontSize: Math.max(10, 0.4 * size) }}
    >
      {avatarInitials(name)}
    </span>
  );
}
