import {
  cloneElement,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ReactElement,
} from "react";
import { createPortal } from "react-dom";
import { joinClassNames } from "./joinClassNames";
import { tooltipPosition } from "./placement";
import styles from "./floating.module.css";

const SHOW_DELAY_MS = 400;

type ChildProps = { "aria-label"?: string };

export function Tooltip({
  label,
  children,
}: {
  label: string;
  children: ReactElement<ChildProps>;
}) {
  const wrapperRef = useRef<HTMLSpanElement>(null);
  const timerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [visible, setVisible] = useState(false);

  const cancel = () => {
    if (timerRef.current !== null) clearTimeout(timerRef.current);
    timerRef.current = null;
  };
  const start = () => {
    cancel();
    timerRef.current = setTimeout(() => {
      timerRef.current = null;
      setVisible(true);
    }, SHOW_DELAY_MS);
  };
  const hide = () => {
    cancel();
    setVisible(false);
  };
  useEffect(() => cancel, []);

  const wrapped = cloneElement(children, {
    "aria-label": children.props["aria-label"] ?? label,
  });

  return (
    <span
      ref={wrapperRef}
      style={{ display: "inline-flex" }}
      onMouseEnter={start}
      onMouseLeave={hide}
      onFocus={start}
      onBlur={hide}
    >
      {wrapped}
      {visible && wrapperRef.current && <TooltipBubble anchor={wrapperRef.current} label={label} />}
    </span>
  );
}

function TooltipBubble({ anchor, label }: { anchor: HTMLElement; label: string }) {
  const bubbleRef = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ x: number; y: number } | null>(null);

  useLayoutEffect(() => {
    const bubble = bubbleRef.current;
    if (!bubble) return;
    const a = anchor.getBoundingClientRect();
    const b = bubble.getBoundingClientRect();
    setPosition(
      tooltipPosition(
        { left: a.left, top: a.top, right: a.right, bottom: a.bottom },
        { width: b.width, height: b.height },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [anchor]);

  return createPortal(
    <div
      ref={bubbleRef}
      role="tooltip"
      className={joinClassNames(styles.tooltip, !position && styles.measuring)}
      style={{ left: position?.x ?? 0, top: position?.y ?? 0 }}
    >
      {label}
    </div>,
    document.body,
  );
}
