// A small helper to build elements: el('div', {class: 'x', onclick: f}, child, 'text', …).

export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else if (key === 'class') node.className = value;
    else if (key in node && key !== 'list') node[key] = value;
    else node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : String(child));
  }
  return node;
}

export function notice(title, text) {
  return el('div', { class: 'notice', role: 'status' }, el('div', { class: 'notice-title' }, title), el('div', { class: 'notice-text' }, text));
}

export function sectionLabel(text) {
  return el('div', { class: 'section-label' }, text);
}
