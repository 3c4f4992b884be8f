import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Check, ChevronDown } from "lucide-react";
import { useEscapeLayer } from "./escapeLayers";
import { joinClassNames } from "./joinClassNames";
import { Popover } from "./Popover";
import styles from "./floating.module.css";

export type SelectDropdownProps<T> = {
  value: T;
  onChange: (option: T) => void;
  options: T[];
  optionLabel: (option: T) => string;
  ariaLabel?: string;
  className?: string;
};

const optionId = (index: number) => `sport-option-${index}`;

export function SelectDropdown<T>({
  value,
  onChange,
  options,
  optionLabel,
  ariaLabel,
  className,
}: SelectDropdownProps<T>) {
  const triggerRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [listWidth, setListWidth] = useState<number | undefined>(undefined);

  const openList = () => {
    const index = options.indexOf(value);
    setHighlight(index >= 0 ? index : 0);
    setListWidth(triggerRef.current?.getBoundingClientRect().width);
    setOpen(true);
  };
  const choose = (option: T) => {
    onChange(option);
    setOpen(false);
  };

  // An open list is the topmost layer: Escape closes it and never reaches a dialog around it.
  useEscapeLayer(open, (event) => {
    event.preventDefault();
    setOpen(false);
  });
  useEffect(() => {
    if (!open) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node &&
      (!!triggerRef.current?.contains(target) || !!listRef.current?.contains(target));
    const onPointerDown = (event: PointerEvent) => {
      if (!inside(event.target)) setOpen(false);
    };
    const onScroll = (event: Event) => {
      if (!inside(event.target)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    document.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown);
      document.removeEventListener("scroll", onScroll, true);
    };
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const element = listRef.current?.querySelector<HTMLElement>(`[data-index="${highlight}"]`);
    element?.scrollIntoView?.({ block: "nearest" });
  }, [open, highlight]);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const count = options.length;
    if (!open) {
      if (["ArrowDown", "ArrowUp", "Enter", " "].includes(event.key)) {
        event.preventDefault();
        openList();
      }
      return;
    }
    if (count === 0) return;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setHighlight((h) => (h + 1) % count);
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setHighlight((h) => (h - 1 + count) % count);
    } else if (event.key === "Home") {
      event.preventDefault();
      setHighlight(0);
    } else if (event.key === "End") {
      event.preventDefault();
      setHighlight(count - 1);
    } else if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      choose(options[highlight]);
    }
  };

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-activedescendant={open ? optionId(highlight) : undefined}
        className={joinClassNames(styles.selectTrigger, className)}
        onClick={() => (open ? setOpen(false) : openList())}
        onKeyDown={onKeyDown}
        onBlur={(event) => {
          if (!listRef.current?.contains(event.relatedTarget as Node | null)) setOpen(false);
        }}
      >
        <span className={styles.selectValue}>{optionLabel(value)}</span>
        <ChevronDown size={14} />
      </button>
      <Popover anchorRef={triggerRef} open={open}>
        <ul ref={listRef} role="listbox" className={styles.selectList} style={{ width: listWidth }}>
          {options.map((option, index) => (
            <li
              key={index}
              id={optionId(index)}
              data-index={index}
              role="option"
              aria-selected={option === value}
              className={joinClassNames(
                styles.option,
                styles.selectOption,
                index === highlight && styles.highlighted,
              )}
              onMouseEnter={() => setHighlight(index)}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => choose(option)}
            >
              <span className={styles.selectValue}>{optionLabel(option)}</span>
              {option === value && <Check size={14} className={styles.check} />}
            </li>
          ))}
        </ul>
      </Popover>
    </>
  );
}
