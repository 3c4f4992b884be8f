import { useEffect, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { IconButton } from "./Button";
import { joinClassNames } from "./joinClassNames";
import styles from "./Modal.module.css";

export function Modal({
  title,
  titleClassName,
  subtitle,
  closeLabel,
  onClose,
  panelClassName,
  actions,
  children,
}: {
  title: string;
  titleClassName?: string;
  subtitle?: string;
  /** Without a label the dialog shows no close button. */
  closeLabel?: string;
  onClose: () => void;
  panelClassName?: string;
  /** Buttons of the header, before the close button. */
  actions?: ReactNode;
  children: ReactNode;
}) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [onClose]);

  return createPortal(
    <div
      className={styles.backdrop}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="modal-title"
        className={joinClassNames(styles.panel, panelClassName)}
      >
        <header className={styles.header}>
          <div>
            <h2 id="modal-title" className={joinClassNames(styles.title, titleClassName)}>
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
