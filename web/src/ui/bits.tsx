import type { ReactNode } from "react";
import { Check } from "lucide-react";
import { joinClassNames } from "./joinClassNames";
import styles from "./bits.module.css";

export function Divider({
  orientation = "horizontal",
}: {
  orientation?: "horizontal" | "vertical";
}) {
  return (
    <div
      role="separator"
      aria-orientation={orientation}
      className={orientation === "vertical" ? styles.vertical : styles.horizontal}
    />
  );
}

export function Skeleton({
  width = "100%",
  height = 14,
  radius = "var(--radius-sm)",
  className,
}: {
  width?: number | string;
  height?: number | string;
  radius?: number | string;
  className?: string;
}) {
  return (
    <span
      aria-hidden="true"
      className={joinClassNames(styles.skeleton, className)}
      style={{ width, height, borderRadius: radius }}
    />
  );
}

export function EmptyState({
  icon,
  title,
  description,
  action,
  className,
}: {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  className?: string;
}) {
  return (
    <div className={joinClassNames(styles.emptyState, className)}>
      {icon && <div className={styles.emptyIcon}>{icon}</div>}
      <div className={styles.emptyTitle}>{title}</div>
      {description && <div className={styles.emptyDescription}>{description}</div>}
      {action && <div className={styles.emptyAction}>{action}</div>}
    </div>
  );
}

export function ShirtNumberBadge({ shirtNumber }: { shirtNumber: string }) {
  if (shirtNumber === "") return null;
  return <span className={styles.shirtNumber}>{shirtNumber}</span>;
}

export function CheckCircle({ checked, className }: { checked: boolean; className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={joinClassNames(styles.checkCircle, checked && styles.checked, className)}
    >
      {checked && <Check size={11} strokeWidth={3} />}
    </span>
  );
}

export const affiliationTypes = ["club", "agency", "sponsor"] as const;
export type AffiliationType = (typeof affiliationTypes)[number];

export function SegmentedControl({
  value,
  onChange,
  optionLabel,
  ariaLabel,
}: {
  value: AffiliationType;
  onChange: (type: AffiliationType) => void;
  optionLabel: (type: AffiliationType) => string;
  ariaLabel: string;
}) {
  return (
    <div role="radiogroup" aria-label={ariaLabel} className={styles.segmented}>
      {affiliationTypes.map((type) => (
        <button
          key={type}
          type="button"
          role="radio"
          aria-checked={type === value}
          className={joinClassNames(styles.segment, type === value && styles.segmentActive)}
          onClick={() => onChange(type)}
        >
          {optionLabel(type)}
        </button>
      ))}
    </div>
  );
}

/** A question asked in place before work would be dropped: the question, then its answers. */
export function InlineQuestion({
  id,
  question,
  children,
}: {
  id: string;
  question: ReactNode;
  children: ReactNode;
}) {
  return (
    <div role="alertdialog" aria-labelledby={id} className={styles.inlineQuestion}>
      <span id={id}>{question}</span>
      {children}
    </div>
  );
}
