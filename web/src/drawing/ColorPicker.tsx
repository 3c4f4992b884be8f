import { useEffect, useRef, useState } from "react";
import { useDictionary } from "../i18n";
import { Popover } from "../ui/Popover";
import { colorTones, isVeryDark, localizedPalette } from "../overlayFrames/colors";
import type { ColorMode } from "../session/drawingStore";
import styles from "./DrawingToolbar.module.css";

type Props = {
  color: string;
  onSelectColor: (color: string) => void;
  mode?: ColorMode;
  onModeChange?: (mode: ColorMode) => void;
  secondaryColor?: string;
  onSelectSecondaryColor?: (color: string) => void;
  onOpenChange?: (open: boolean) => void;
};

const shown = (color: string) => (isVeryDark(color) ? "#4a4a52" : color);

export function ColorPicker({
  color,
  onSelectColor,
  mode = "single",
  onModeChange,
  secondaryColor,
  onSelectSecondaryColor,
  onOpenChange,
}: Props) {
  const t = useDictionary();
  const anchorRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [slot, setSlot] = useState<1 | 2>(1);
  const dual =
    mode === "dual" && secondaryColor !== undefined && onSelectSecondaryColor !== undefined;
  const edited = dual && slot === 2 ? secondaryColor : color;
  const choose = dual && slot === 2 ? onSelectSecondaryColor : onSelectColor;

  const setOpenState = (next: boolean) => {
    setOpen(next);
    onOpenChange?.(next);
  };

  useEffect(() => {
    if (!open) return;
    const onDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (anchorRef.current?.contains(target) || popoverRef.current?.contains(target)) return;
      setOpenState(false);
    };
    document.addEventListener("pointerdown", onDown);
    return () => document.removeEventListener("pointerdown", onDown);
  });

  const tones = colorTones(edited);
  const swatchStyle = dual
    ? {
        background: `conic-gradient(from 315deg, ${shown(color)} 0deg 180deg, ${shown(secondaryColor)} 180deg 360deg)`,
      }
    : { borderColor: color };

  return (
    <>
      <button
        ref={anchorRef}
        type="button"
        className={dual ? styles.swatchDual : styles.swatch}
        style={swatchStyle}
        aria-label={t.draw.drawingColorAria}
        aria-expanded={open}
        onClick={() => setOpenState(!open)}
      />
      <Popover anchorRef={anchorRef} open={open} className={styles.colorPopover}>
        <div ref={popoverRef}>
          {onModeChange && (
            <div className={styles.modeSwitch} role="group">
              {(["single", "dual"] as const).map((m) => (
                <button
                  key={m}
                  type="button"
                  aria-pressed={mode === m}
                  className={mode === m ? styles.modeActive : styles.mode}
                  onClick={() => {
                    onModeChange(m);
                    setSlot(1);
                  }}
                >
                  {m === "single" ? t.draw.singleColorModeLabel : t.draw.dualColorModeLabel}
                </button>
              ))}
            </div>
          )}
          {dual && (
            <div className={styles.slots}>
              {([1, 2] as const).map((s) => (
                <button
                  key={s}
                  type="button"
                  aria-pressed={slot === s}
                  className={slot === s ? styles.slotActive : styles.slot}
                  onClick={() => setSlot(s)}
                >
                  <span
                    className={styles.slotSwatch}
                    style={{ background: s === 1 ? color : secondaryColor }}
                  />
                  {s === 1 ? t.draw.colorSlot1Label : t.draw.colorSlot2Label}
                </button>
              ))}
            </div>
          )}
          <div className={styles.palette} role="listbox" aria-label={t.draw.colorAria}>
            {localizedPalette(t.draw.colorNames).map((c) => (
              <button
                key={c.id}
                type="button"
                role="option"
                aria-label={c.label}
                aria-selected={c.base === edited}
                className={c.base === edited ? styles.paletteSelected : styles.paletteColor}
                style={{ background: c.base }}
                onClick={() => choose(c.base)}
              />
            ))}
          </div>
          <div className={styles.shades} role="group" aria-label={t.draw.shadeAria}>
            {(
              [
                [tones.lighter, t.draw.lighterAria],
                [tones.standard, t.draw.standardAria],
                [tones.deeper, t.draw.deeperAria],
              ] as const
            ).map(([tone, label]) => (
              <button
                key={label}
                type="button"
                aria-label={label}
                className={tone === edited ? styles.paletteSelected : styles.paletteColor}
                style={{ background: tone }}
                onClick={() => choose(tone)}
              />
            ))}
          </div>
        </div>
      </Popover>
    </>
  );
}
