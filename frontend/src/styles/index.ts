// Everything the page looks like; the fonts are files of the build, so the
// window never reaches out for them.
import '@fontsource-variable/nunito';
import '@fontsource-variable/nunito/wght-italic.css';
import '@fontsource-variable/montserrat';
import 'bootstrap-icons/font/bootstrap-icons.css';
import './bootstrap.scss';
import './page.css';
import './classes.css';
