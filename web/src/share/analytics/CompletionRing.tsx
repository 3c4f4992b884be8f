import styles from "./TeamDashboard.module.css";

const percentText = (value: number | null) => (value === null ? "—" : `${Math.round(value)}%`);

/** A percentage as an arc from 12 o'clock, clockwise; no value shows the empty track. */
export function CompletionRing({
  percent: value,
  size = 72,
  stroke = 8,
}: {
  percent: number | null;
  size?: number;
  stroke?: number;
}) {
  const radius = (size - stroke) / 2;
  const circumference = 2 * Math.PI * radius;
  const shown = value === null ? 0 : Math.min(100, Math.max(0, value));
  return (
    <svg
      width={size}
      height={size}
      viewBox={`0 0 ${size} ${size}`}
      role="img"
      aria-label={percentText(value)}
    >
      <circle
        cx={size / 2}
        cy={size / 2}
        r={radius}
        className={styles.ringTrack}
        strokeWidth={stroke}
        fill="none"
      />
      {value !== null && (
        <circle
          cx={size / 2}
          cy={size / 2}
          r={radius}
          className={styles.ringArc}
          strokeWidth={stroke}
          fill="none"
          strokeLinecap="round"
          strokeDasharray={`${(shown / 100) * circumference} ${circumference}`}
          transform={`rotate(-90 ${size / 2} ${size / 2})`}
        />
      )}
      <text
        x="50%"
        y="50%"
        dominantBaseline="central"
        textAnchor="middle"
        className={styles.ringText}
      >
        {percentText(value)}
      </text>
    </svg>
  );
}
