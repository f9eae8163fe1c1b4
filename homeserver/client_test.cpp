// Placeholder: replaced when this module is built.
