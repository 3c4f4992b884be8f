import { useId, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { IconButton } from "./Button";
import { useEscapeLayer } from "./escapeLayers";
import { joinClassNames } from "./joinClassNames";
import styles from "./Modal.module.css";

export function Modal({
  title,
  titleId,
  titleClassName,
  subtitle,
  closeLabel,
  onClose,
  closeOnEscape = true,
  closeOnBackdrop = true,
  backdropClassName,
  panelClassName,
  headerClassName,
  actions,
  children,
}: {
  title: string;
  /** A fixed id for the title of a dialog that is only ever open once; generated otherwise. */
  titleId?: string;
  titleClassName?: string;
  subtitle?: string;
  /** Without a label the dialog shows no close button. */
  closeLabel?: string;
  onClose: () => void;
  /** While false (the dialog is busy, say), Escape and a press beside the panel do nothing. */
  closeOnEscape?: boolean;
  closeOnBackdrop?: boolean;
  backdropClassName?: string;
  panelClassName?: string;
  headerClassName?: string;
  /** Buttons of the header, before the close button. */
  actions?: ReactNode;
  children: ReactNode;
}) {
  const generatedId = useId();
  const headingId = titleId ?? generatedId;
  // The dialog keeps its place among the open layers while busy: Escape stops at it.
  useEscapeLayer(true, () => {
    if (closeOnEscape) onClose();
  });

  return createPortal(
    <div
      className={joinClassNames(styles.backdrop, backdropClassName)}
      onMouseDown={(event) => {
        if (closeOnBackdrop && event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        className={joinClassNames(styles.panel, panelClassName)}
      >
        <header className={joinClassNames(styles.header, headerClassName)}>
          <div>
            <h2 id={headingId} className={joinClassNames(styles.title, titleClassName)}>
              {title}
            </h2>
            {subtitle && <p className={styles.subtitle}>{subtitle}</p>}
          </div>
          <div className={styles.headerButtons}>
            {actions}
            {closeLabel && (
              <IconButton size="sm" aria-label={closeLabel} onClick={onClose}>
                <X size={16} />
              </IconButton>
            )}
          </div>
        </header>
        {children}
      </div>
    </div>,
    document.body,
  );
}
