import { useEffect, useRef, useState, type ReactNode } from "react";
import { useEscapeLayer } from "../../ui/escapeLayers";
import { joinClassNames } from "../../ui/joinClassNames";
import styles from "./common.module.css";

/**
 * A text field for naming in place: Enter or leaving it commits the trimmed text when it
 * is not empty, Escape abandons. Either way `onDone` runs once.
 */
export function InlineNameField({
  initialValue = "",
  ariaLabel,
  placeholder,
  icon,
  onCommit,
  onDone,
  className,
}: {
  initialValue?: string;
  ariaLabel: string;
  placeholder?: string;
  icon?: ReactNode;
  onCommit: (name: string) => void;
  onDone: () => void;
  className?: string;
}) {
  const inputRef = useRef<HTMLInputElement>(null);
  const [value, setValue] = useState(initialValue);
  const finished = useRef(false);

  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);

  const finish = (commit: boolean) => {
    if (finished.current) return;
    finished.current = true;
    const name = value.trim();
    if (commit && name !== "") onCommit(name);
    onDone();
  };
  useEscapeLayer(true, () => finish(false));

  return (
    <span
      className={joinClassNames(styles.nameField, className)}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
    >
      {icon}
      <input
        ref={inputRef}
        value={value}
        aria-label={ariaLabel}
        placeholder={placeholder}
        onChange={(e) => setValue(e.target.value)}
        onBlur={() => finish(true)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === "Enter") finish(true);
        }}
      />
    </span>
  );
}
