export function App() {
  return <main>Quorvane Studio</main>;
}
