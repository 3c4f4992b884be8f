import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { joinClassNames } from "./joinClassNames";
import { popoverPosition, windowBox, type Box } from "./placement";
import styles from "./floating.module.css";

export type PopoverProps = {
  anchorRef: RefObject<HTMLElement | null>;
  open: boolean;
  align?: "right" | "center";
  boundaryRef?: RefObject<HTMLElement | null>;
  className?: string;
  children: ReactNode;
};

function boxOf(element: Element): Box {
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
}

export function Popover(props: PopoverProps) {
  if (!props.open) return null;
  return <PlacedPopover {...props} />;
}

// Mounted afresh on every opening, so the placement is computed once per opening and
// never follows scrolling or resizing while open.
function PlacedPopover({
  anchorRef,
  align = "right",
  boundaryRef,
  className,
  children,
}: PopoverProps) {
  const contentRef = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ x: number; y: number } | null>(null);

  useLayoutEffect(() => {
    const anchor = anchorRef.current;
    const content = contentRef.current;
    if (!anchor || !content) return;
    const rect = content.getBoundingClientRect();
    const boundary = boundaryRef?.current ? boxOf(boundaryRef.current) : windowBox();
    setPosition(
      popoverPosition(boxOf(anchor), { width: rect.width, height: rect.height }, boundary, align),
    );
    // Placement runs once per opening on purpose.
  }, []);

  return createPortal(
    <div
      ref={contentRef}
      className={joinClassNames(
        "popover",
        styles.popover,
        !position && styles.measuring,
        className,
      )}
      style={{ left: position?.x ?? 0, top: position?.y ?? 0 }}
    >
      {children}
    </div>,
    document.body,
  );
}
