import { forwardRef, type ButtonHTMLAttributes } from "react";
import { joinClassNames } from "./joinClassNames";
import styles from "./Button.module.css";

export type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: "primary" | "secondary" | "ghost" | "danger";
  size?: "sm" | "md";
};

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "secondary", size = "md", className, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      className={joinClassNames(styles.button, styles[variant], styles[size], className)}
      {...rest}
    />
  );
});
Button.displayName = "Button";

export type IconButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  size?: "sm" | "md" | "lg";
  active?: boolean;
};

const iconSizes = { sm: styles.iconSm, md: styles.iconMd, lg: styles.iconLg };

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { size = "md", active = false, className, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type="button"
      className={joinClassNames(
        styles.iconButton,
        iconSizes[size],
        active && styles.active,
        className,
      )}
      {...rest}
    />
  );
});
IconButton.displayName = "IconButton";
