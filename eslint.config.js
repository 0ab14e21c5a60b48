import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import compat from 'eslint-plugin-compat';

export default tseslint.config(
  { ignores: ['client/dist/**', 'build*/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.strict,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-explicit-any': 'error',
      '@typescript-eslint/no-non-null-assertion': 'off',
    },
  },
  {
    // Code that runs in the client must work in every engine of the
    // browserslist entry of package.json (the desktop program's web engine).
    ...compat.configs['flat/recommended'],
    files: ['client/**/*.{ts,tsx}'],
    ignores: ['client/**/*.test.{ts,tsx}', 'client/vite.config.ts', 'client/tooling/**'],
    // Built-ins of the language too (Array.prototype.toSorted, .with…):
    // the build lowers syntax for the target, but adds no polyfills.
    settings: { lintAllEsApis: true },
  },
);
