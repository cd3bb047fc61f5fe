// SPDX-License-Identifier: MIT
// Makes the one self-contained page: every /*@NAME@*/ in the template is
// replaced by the file given as NAME=PATH (/*@NAME:base64@*/ by its bytes
// in base64), all inside the template's own <script> and <style> elements.
//
//   node assemble.mjs TEMPLATE OUTPUT NAME=PATH...
import { readFileSync, writeFileSync } from 'node:fs';

const [template, output, ...pairs] = process.argv.slice(2);
const files = Object.fromEntries(pairs.map((pair) => {
  const equals = pair.indexOf('=');
  return [pair.slice(0, equals), pair.slice(equals + 1)];
}));

const used = new Set();
const page = readFileSync(template, 'utf8').replace(/\/\*@([\w.-]+)(:base64)?@\*\//g,
  (marker, name, base64) => {
    if (!(name in files)) throw new Error(`${template}: no file given for ${marker}`);
    used.add(name);
    const bytes = readFileSync(files[name]);
    if (base64) return bytes.toString('base64');
    const text = bytes.toString('utf8');
    // Inside <script> or <style>, these would end the element early or
    // change how the browser reads it.
    for (const closing of ['</script', '</style', '<!--'])
      if (text.toLowerCase().includes(closing))
        throw new Error(`${files[name]} holds "${closing}" and cannot be inlined`);
    return text;
  });
for (const name of Object.keys(files))
  if (!used.has(name)) throw new Error(`${template} has no place for ${name}`);
writeFileSync(output, page);
